#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "base/scheduling/JobExecutor.h"
#include "base/scheduling/JobThreadData.h"

namespace ax {

class Scheduler;

// Names the calling thread (debuggers and tools show it).
void setThreadName(std::string_view name);

// The engine's worker threads. A task runs on a worker; its completion is handed to the main thread
// through the scheduler, which must outlive the job system.
class JobSystem {
public:
    // requested < 1 sizes the pool from the hardware.
    JobSystem(int32_t requested, Scheduler* completionScheduler);
    ~JobSystem();

    JobSystem(const JobSystem&) = delete;
    JobSystem& operator=(const JobSystem&) = delete;

    static uint32_t workerCountFor(int32_t requested, uint32_t hardwareThreads);

    // Any thread. An empty task is dropped together with its completion.
    void enqueue(std::function<void()> task, std::function<void()> completion);
    void enqueueTask(std::function<void()> task);

    size_t getWorkerCount() const { return executor->getWorkerCount(); }
    MainThreadData* getMainThreadData() const { return mainThreadData.get(); }

private:
    void runJob(std::function<void()>& task, std::function<void()>& completion);

    Scheduler* completionScheduler;
    std::unique_ptr<JobExecutor> executor;
    std::unique_ptr<MainThreadData> mainThreadData;
};

}
