#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/scheduling/JobThreadData.h"

namespace ax {

// The worker pool: first queued, first started; every job queued before the stop still runs.
class JobExecutor {
public:
    using Job = std::function<void(JobThreadData*)>;

    explicit JobExecutor(const std::vector<std::shared_ptr<JobThreadData>>& records);
    ~JobExecutor();

    JobExecutor(const JobExecutor&) = delete;
    JobExecutor& operator=(const JobExecutor&) = delete;

    // Any thread. False (and a log line) once the executor is stopped.
    bool enqueue(Job job);
    // Lets the workers drain the queue, then joins them in order. Later calls do nothing.
    void stop();

    size_t getWorkerCount() const { return workers.size(); }

private:
    void runWorker(const std::shared_ptr<JobThreadData>& record);
    bool takeJob(Job& job);

    std::vector<std::thread> workers;
    std::deque<Job> tasks;
    std::mutex mutex;
    std::condition_variable condition;
    bool stopped = false;
};

}
