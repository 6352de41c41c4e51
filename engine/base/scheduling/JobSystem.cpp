/*
 * Sizes the worker pool and wraps each task so that its completion follows it to the main thread.
 * Tasks go from enqueue through the executor to runJob on a worker, which then posts the
 * completion to the scheduler.
 */
#include "base/scheduling/JobSystem.h"

#include <algorithm>
#include <exception>
#include <thread>

#include "base/Log.h"
#include "base/scheduling/Scheduler.h"
#include "platform/linux/LinuxPlatform.h"

namespace ax {

void setThreadName(std::string_view name)
{
    platform::setCurrentThreadName(name);
}

// Without a request the pool gets one and a half workers per hardware thread, at least two: 8
// threads give 12, and 1 or an unknown count of 0 gives 2.
uint32_t JobSystem::workerCountFor(int32_t requested, uint32_t hardwareThreads)
{
    if (requested >= 1)
        return uint32_t(requested);
    return std::max(2u, (3u * hardwareThreads) / 2u);
}

JobSystem::JobSystem(int32_t requested, Scheduler* completionScheduler)
    : completionScheduler(completionScheduler), mainThreadData(std::make_unique<MainThreadData>())
{
    const uint32_t count = workerCountFor(requested, std::thread::hardware_concurrency());
    std::vector<std::shared_ptr<JobThreadData>> records;
    records.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
        records.push_back(std::make_shared<JobThreadData>());
    executor = std::make_unique<JobExecutor>(records);
}

JobSystem::~JobSystem()
{
    // Draining here keeps the other members alive while queued jobs, which capture this, still
    // run.
    executor->stop();
}

void JobSystem::enqueue(std::function<void()> task, std::function<void()> completion)
{
    if (!task)
        return;
    executor->enqueue([this, task = std::move(task), completion = std::move(completion)](JobThreadData*) mutable {
        runJob(task, completion);
    });
}

void JobSystem::enqueueTask(std::function<void()> task)
{
    enqueue(std::move(task), {});
}

// An exception leaving a thread's function would terminate the process, so none may escape the
// task call.
void JobSystem::runJob(std::function<void()>& task, std::function<void()>& completion)
{
    // A failed task still hands over its completion, which then sees the task's failure result.
    try {
        task();
    } catch (const std::exception& error) {
        logError("{}[JobSystem] Task failed: {}\n", clipForLog(error.what()));
    } catch (...) {
        logError("{}[JobSystem] Task failed with an unknown exception\n");
    }
    if (completion && completionScheduler)
        completionScheduler->runOnMainThread(std::move(completion));
}

}
