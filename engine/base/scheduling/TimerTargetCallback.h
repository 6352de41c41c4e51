/*
 * Binds a function, an opaque target and a text key to a Timer, whose update drives trigger and
 * cancel.
 */
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/scheduling/Timer.h"

namespace ax {

// A keyed timer that calls a function.
class TimerTargetCallback : public Timer {
public:
    TimerTargetCallback(Scheduler* scheduler, void* target, std::function<void(float)> callback, std::string_view key);

    void trigger(float dt) override;
    void cancel() override;

    void* getTarget() const { return target; }
    const std::string& getKey() const { return key; }

private:
    void* target;
    std::function<void(float)> callback;
    // An owned copy, so the caller's view may expire.
    std::string key;
};

}
