#pragma once

#include <string_view>

namespace ax {

// Per-worker record; the hooks run on the worker before its first and after its last task.
class JobThreadData {
public:
    virtual ~JobThreadData() = default;
    virtual void onStart() {}
    virtual void onExit() {}
    virtual std::string_view getName() const { return "engine"; }
};

// The main thread's record, kept by the job system for the main thread's use.
class MainThreadData : public JobThreadData {
public:
    std::string_view getName() const override { return "engine-main"; }
};

}
