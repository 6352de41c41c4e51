/*
 * Decodes an image by letting pool workers and the calling thread take runs of blocks from one
 * shared task. decompress_parallel_sync validates the sizes, builds the task with its tables, sets
 * the block total, enqueues the jobs and then runs the same loop itself. An atomic counter hands
 * out runs, while finished blocks are counted under a mutex, and the caller sleeps until that
 * count reaches the total. Jobs share ownership of the task, so one that starts after the caller
 * has returned finds no block left and touches neither buffer.
 */
#include "renderer/decoders/AstcDecompressJobManager.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

#include "base/scheduling/JobSystem.h"
#include "base/Log.h"
#include "renderer/decoders/AstcBlockDecoder.h"
#include "renderer/decoders/AstcBlockTables.h"

namespace ax {

namespace {

// Blocks claimed at a time, so the counter and the mutex are touched once per run.
constexpr uint32_t kRunLength = 128;
// Keeps the claim counter far from wrapping, whatever the number of late claims.
constexpr uint64_t kMaxBlocks = uint64_t(1) << 31;

// Borrowed, not owned. A decode loads it once, so replacing it affects later calls alone.
std::atomic<JobSystem*> defaultJobSystem{nullptr};

// Claimed and finished blocks are counted apart, because nextBlock can pass the total while other
// threads still decode their last runs. The mutex guards doneCount; totalBlocks is set before any
// job is enqueued and only read afterwards.
struct BlockTaskCounter {
    std::mutex mutex;
    std::condition_variable condition;
    bool initialised = false;
    std::atomic<uint32_t> nextBlock{0};
    uint32_t doneCount = 0;
    uint32_t totalBlocks = 0;
};

// The input and output buffers belong to the caller and need to live until the decode returns. The
// tables are owned here and only read while blocks are decoded.
struct astc_decompress_task {
    const uint8_t* input;
    AstcOutputImage output;
    uint32_t blocksAcross;
    uint32_t blocksDown;
    uint32_t blockWidth;
    uint32_t blockHeight;
    BlockTaskCounter counter;
    std::unique_ptr<AstcBlockTables> tables;
};

void decodeRun(const astc_decompress_task& task, uint32_t first, uint32_t count, AstcSymbolicBlock& symbolic,
               AstcDecodedBlock& decoded)
{
    for (uint32_t i = first; i < first + count; ++i) {
        // With 10 blocks of 6x6 across, block 23 starts at pixel (18, 12).
        const uint32_t x = (i % task.blocksAcross) * task.blockWidth;
        const uint32_t y = (i / task.blocksAcross) * task.blockHeight;
        // Widened first, since i * 16 would wrap in 32 bits from block 2^28 on.
        decode_astc_physical_block(*task.tables, task.input + size_t(i) * 16, symbolic);
        decode_astc_symbolic_block(AstcProfile::Ldr, *task.tables, x, y, 0, symbolic, decoded);
        store_astc_block(task.output, decoded, *task.tables);
    }
}

void reportRun(BlockTaskCounter& counter, uint32_t count)
{
    // Counting under the mutex keeps the waiter from missing the last update between its test and
    // its sleep, and makes the pixels written before it visible to the caller.
    std::unique_lock lock(counter.mutex);
    counter.doneCount += count;
    if (counter.doneCount == counter.totalBlocks) {
        lock.unlock();
        counter.condition.notify_all();
    }
}

// Claims runs of blocks until none is left.
void runJob(astc_decompress_task& task)
{
    auto symbolic = std::make_unique<AstcSymbolicBlock>();
    auto decoded = std::make_unique<AstcDecodedBlock>();
    BlockTaskCounter& counter = task.counter;
    for (;;) {
        // With 300 blocks the claims start at 0, 128 and 256, the last run has 44 blocks, and the
        // next claim gets 384 and ends the loop.
        const uint32_t first = counter.nextBlock.fetch_add(kRunLength);
        if (first >= counter.totalBlocks)
            return;
        const uint32_t count = std::min(kRunLength, counter.totalBlocks - first);
        decodeRun(task, first, count, *symbolic, *decoded);
        reportRun(counter, count);
    }
}

std::shared_ptr<astc_decompress_task> makeTask(const uint8_t* input, uint8_t* output, uint32_t width, uint32_t height,
                                               uint32_t blockWidth, uint32_t blockHeight)
{
    try {
        auto task = std::make_shared<astc_decompress_task>();
        task->input = input;
        task->output = {output, width, height};
        // Rounds up, so a partly covered edge still gets a block: width 100 with 6-pixel blocks
        // gives 17.
        task->blocksAcross = (width + blockWidth - 1) / blockWidth;
        task->blocksDown = (height + blockHeight - 1) / blockHeight;
        task->blockWidth = blockWidth;
        task->blockHeight = blockHeight;
        task->tables = std::make_unique<AstcBlockTables>();
        // The result needs no test: the footprint was checked before makeTask is called.
        init_astc_block_tables(blockWidth, blockHeight, 1, *task->tables);
        return task;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void enqueueJobs(const std::shared_ptr<astc_decompress_task>& task, JobSystem* jobs, uint32_t jobCount)
{
    if (!jobs)
        return;
    for (uint32_t i = 0; i < jobCount; ++i)
        jobs->enqueueTask([task] { runJob(*task); });
}

}

int32_t decompress_astc_image(const uint8_t* input, uint32_t inputLength, uint8_t* output, uint32_t width, uint32_t height,
                              uint32_t blockWidth, uint32_t blockHeight)
{
    return astc_decompress_job_manager::getInstance().decompress_parallel_sync(input, inputLength, output, width, height,
                                                                              blockWidth, blockHeight);
}

astc_decompress_job_manager& astc_decompress_job_manager::getInstance()
{
    static astc_decompress_job_manager instance;
    return instance;
}

uint32_t astc_decompress_job_manager::jobCountFor(uint32_t hardwareThreads)
{
    // hardware_concurrency may report 0 when the count is unknown, which becomes 2 jobs.
    return std::clamp(hardwareThreads, 2u, 8u);
}

void astc_decompress_job_manager::setJobSystem(JobSystem* jobs)
{
    defaultJobSystem.store(jobs);
}

int32_t astc_decompress_job_manager::decompress_parallel_sync(const uint8_t* input, size_t inputLength, uint8_t* output,
                                                              uint32_t width, uint32_t height, uint32_t blockWidth,
                                                              uint32_t blockHeight)
{
    return decompress_parallel_sync(input, inputLength, output, width, height, blockWidth, blockHeight, defaultJobSystem.load(),
                                    jobCountFor(std::thread::hardware_concurrency()));
}

int32_t astc_decompress_job_manager::decompress_parallel_sync(const uint8_t* input, size_t inputLength, uint8_t* output,
                                                              uint32_t width, uint32_t height, uint32_t blockWidth,
                                                              uint32_t blockHeight, JobSystem* jobs, uint32_t jobCount)
{
    // Comes first because the block count below divides by these dimensions, and zero is not an
    // accepted footprint.
    if (!isAstcFootprint(blockWidth, blockHeight)) {
        logWarn("{}[AstcDecoder] Unsupported block footprint {}x{}\n", blockWidth, blockHeight);
        return 2;
    }
    // Uses 64 bits so that large dimensions cannot wrap. A 100x50 image in 6x6 blocks needs 17 * 9
    // = 153 blocks, or 2448 bytes.
    const uint64_t totalBlocks = ((uint64_t(width) + blockWidth - 1) / blockWidth) * ((uint64_t(height) + blockHeight - 1) / blockHeight);
    // Dividing the length avoids overflow and ignores a trailing partial block.
    if (totalBlocks > kMaxBlocks || inputLength / 16 < totalBlocks)
        return 1;
    if (totalBlocks == 0)
        return 0;
    auto task = makeTask(input, output, width, height, blockWidth, blockHeight);
    if (!task) {
        logWarn("{}[AstcDecoder] Out of memory for the tables of a {}x{} image\n", width, height);
        return 3;
    }
    BlockTaskCounter& counter = task->counter;
    {
        std::lock_guard lock(counter.mutex);
        if (!counter.initialised) {
            // Must precede the enqueue: a job that saw a total of 0 would return at once.
            counter.totalBlocks = uint32_t(totalBlocks);
            counter.doneCount = 0;
            counter.initialised = true;
        }
    }
    enqueueJobs(task, jobs, jobCount);
    runJob(*task);
    std::unique_lock lock(counter.mutex);
    // The caller's own loop ends when all runs are claimed, not when they are finished, so other
    // threads may still be writing pixels.
    counter.condition.wait(lock, [&counter] { return counter.doneCount == counter.totalBlocks; });
    return 0;
}

}
