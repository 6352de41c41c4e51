/*
 * Fires the stored function on each trigger; cancelling goes through the scheduler, by timer and
 * target.
 */
#include "base/scheduling/TimerTargetCallback.h"

#include "base/scheduling/Scheduler.h"

namespace ax {

TimerTargetCallback::TimerTargetCallback(Scheduler* scheduler, void* target, std::function<void(float)> callback,
                                         std::string_view key)
    : Timer(scheduler), target(target), callback(std::move(callback)), key(key)
{
}

void TimerTargetCallback::trigger(float dt)
{
    // Calling an empty std::function would throw std::bad_function_call.
    if (callback)
        callback(dt);
}

void TimerTargetCallback::cancel()
{
    scheduler->unscheduleTimer(this, target);
}

}
