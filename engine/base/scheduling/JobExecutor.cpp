/*
 * Runs queued jobs on a fixed set of threads. Producers push under the mutex and wake one worker,
 * and each worker loops through takeJob until the queue is empty and the stop flag is set.
 */
#include "base/scheduling/JobExecutor.h"

#include "base/scheduling/JobSystem.h"
#include "base/Log.h"

namespace ax {

JobExecutor::JobExecutor(const std::vector<std::shared_ptr<JobThreadData>>& records)
{
    workers.reserve(records.size());
    // Threads start in the body, when the mutex, condition and queue they use are already
    // constructed.
    for (const std::shared_ptr<JobThreadData>& record : records)
        workers.emplace_back([this, record] { runWorker(record); });
}

JobExecutor::~JobExecutor()
{
    stop();
}

bool JobExecutor::enqueue(Job job)
{
    {
        std::lock_guard lock(mutex);
        if (stopped) {
            logError("{}[JobExecutor] enqueue on stopped executor\n");
            return false;
        }
        tasks.push_back(std::move(job));
    }
    condition.notify_one();
    return true;
}

void JobExecutor::stop()
{
    {
        std::lock_guard lock(mutex);
        stopped = true;
    }
    condition.notify_all();
    for (std::thread& worker : workers) {
        if (worker.joinable())
            worker.join();
    }
}

bool JobExecutor::takeJob(Job& job)
{
    std::unique_lock lock(mutex);
    condition.wait(lock, [this] { return stopped || !tasks.empty(); });
    // Checked instead of stopped, so that remaining jobs are still handed out after a stop.
    if (tasks.empty())
        return false;
    job = std::move(tasks.front());
    tasks.pop_front();
    return true;
}

void JobExecutor::runWorker(const std::shared_ptr<JobThreadData>& record)
{
    record->onStart();
    setThreadName(record->getName());
    // Resetting job frees its captures before the worker waits again.
    for (Job job; takeJob(job); job = nullptr)
        job(record.get());
    record->onExit();
}

}
