/*
 * Checks the worker pool, which runs tasks on its own threads and leaves their completions to a
 * scheduler that runs them on the thread calling update. Destroying the pool finishes the queued
 * tasks, so a test waits either by closing the scope around the JobSystem or by pumping the
 * scheduler. The scheduler is declared before the pool and outlives it, since completions can
 * still be waiting there when the pool is gone.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>

#include "base/scheduling/JobExecutor.h"
#include "base/scheduling/JobSystem.h"
#include "base/Log.h"
#include "base/scheduling/Scheduler.h"
#include "support/LogCapture.h"
#include "support/WaitUntil.h"

namespace {

using ax::JobSystem;

// Runs scheduler passes until the condition holds; the workers make progress meanwhile.
template <typename Condition>
bool pumpUntil(ax::Scheduler& scheduler, Condition condition)
{
    // Completions run only inside update, so waiting on them without these passes would never see
    // a change.
    return ax::test::waitUntil(condition, [&] {
        scheduler.update(0.0f);
        std::this_thread::yield();
    });
}

TEST(JobSystem, WorkerCountFollowsTheRequestOrTheHardware)
{
    struct Case {
        int32_t requested;
        uint32_t hardware;
        uint32_t workers;
    };
    // A positive request is taken as it is, even 1. Otherwise the count is one and a half times
    // the hardware threads, 8 giving 12, and at least 2, which covers an unknown hardware count of
    // 0.
    const Case cases[] = {{-1, 0, 2}, {-1, 1, 2}, {-1, 2, 3}, {0, 4, 6}, {-1, 8, 12}, {5, 64, 5}, {1, 8, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(JobSystem::workerCountFor(c.requested, c.hardware), c.workers) << c.requested << " " << c.hardware;

    ax::Scheduler scheduler;
    JobSystem jobs(5, &scheduler);
    EXPECT_EQ(jobs.getWorkerCount(), 5u);
}

TEST(JobSystem, CompletionsRunOnTheMainThreadAfterTheirTask)
{
    ax::Scheduler scheduler;
    JobSystem jobs(3, &scheduler);
    const auto mainThread = std::this_thread::get_id();
    constexpr int kJobs = 40;
    // Values written by the workers are atomic. The plain ones are touched only by completions,
    // which are expected on this thread.
    std::atomic<int> tasksDone{0};
    int completions = 0;
    std::atomic<bool> tasksOffMain{true};
    bool completionsOnMain = true;
    bool allAfterTask = true;
    for (int i = 0; i < kJobs; ++i) {
        // Both lambdas hold their own reference to this job's flag, so it lives on after the loop
        // moves to the next job.
        auto finished = std::make_shared<std::atomic<bool>>(false);
        jobs.enqueue(
            [&, finished] {
                if (std::this_thread::get_id() == mainThread)
                    tasksOffMain = false;
                finished->store(true);
                ++tasksDone;
            },
            [&, finished] {
                completionsOnMain = completionsOnMain && std::this_thread::get_id() == mainThread;
                allAfterTask = allAfterTask && finished->load();
                ++completions;
            });
    }
    ASSERT_TRUE(pumpUntil(scheduler, [&] { return completions == kJobs; }));
    EXPECT_TRUE(tasksOffMain);
    EXPECT_TRUE(completionsOnMain);
    EXPECT_TRUE(allAfterTask);
    EXPECT_EQ(tasksDone.load(), kJobs);
}

TEST(JobSystem, EmptyTaskIsDroppedWithItsCompletion)
{
    ax::Scheduler scheduler;
    bool completed = false;
    bool marker = false;
    {
        JobSystem jobs(2, &scheduler);
        jobs.enqueue({}, [&] { completed = true; });
        // Shows that ordinary completions do arrive, so the missing one can only be due to the
        // empty task.
        jobs.enqueue([] {}, [&] { marker = true; });
    }
    // One pass is enough: the pool is gone, so the completions were handed over before this point.
    scheduler.update(0.0f);
    EXPECT_TRUE(marker);
    EXPECT_FALSE(completed);
}

TEST(JobSystem, QueuedJobsFinishBeforeDestructionReturns)
{
    ax::Scheduler scheduler;
    std::atomic<int> done{0};
    {
        JobSystem jobs(2, &scheduler);
        // Two workers may well have jobs left in the queue when the scope closes; the destructor
        // must run these and not drop them.
        for (int i = 0; i < 100; ++i)
            jobs.enqueueTask([&] { ++done; });
    }
    EXPECT_EQ(done.load(), 100);
}

TEST(JobSystem, ThrowingTaskIsLoggedAndItsCompletionStillRuns)
{
    ax::test::LogCapture capture;
    ax::Scheduler scheduler;
    bool completed = false;
    {
        JobSystem jobs(1, &scheduler);
        // The exception has to be caught on the worker, since one that leaves a thread's function
        // ends the whole process.
        jobs.enqueue([] { throw std::runtime_error("disk on fire"); }, [&] { completed = true; });
    }
    scheduler.update(0.0f);
    EXPECT_TRUE(completed);
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_EQ(capture.lines()[0].level, ax::LogLevel::Error);
    EXPECT_EQ(capture.lines()[0].text, "[JobSystem] Task failed: disk on fire\n");
}

TEST(JobSystem, WorkersAreNamedEngine)
{
    ax::Scheduler scheduler;
    std::mutex mutex;
    std::set<std::string> names;
    {
        JobSystem jobs(2, &scheduler);
        for (int i = 0; i < 8; ++i) {
            jobs.enqueueTask([&] {
                // On Linux a thread name takes at most 16 bytes, its terminator included.
                char name[16] = {};
                pthread_getname_np(pthread_self(), name, sizeof name);
                // Both workers may insert at the same time, and a set does not allow that without
                // a lock.
                std::lock_guard lock(mutex);
                names.insert(name);
            });
        }
    }
    // The workers have finished with the pool, so the names can be read without the lock.
    EXPECT_EQ(names, (std::set<std::string>{"engine"}));
    // The temporary pool lives until the end of the full expression, so its thread data is still
    // there while the name is read.
    EXPECT_EQ(JobSystem(1, &scheduler).getMainThreadData()->getName(), "engine-main");
}

TEST(JobSystem, EnqueueOnAStoppedExecutorIsRefused)
{
    ax::test::LogCapture capture;
    ax::JobExecutor executor({std::make_shared<ax::JobThreadData>()});
    executor.stop();
    bool ran = false;
    // After stop() the refusal shows in three ways: the call returns false, the task does not run
    // and one message is logged.
    EXPECT_FALSE(executor.enqueue([&](ax::JobThreadData*) { ran = true; }));
    EXPECT_FALSE(ran);
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_EQ(capture.lines()[0].text, "[JobExecutor] enqueue on stopped executor\n");
}

}
