#include "base/scheduling/Timer.h"

#include "base/scheduling/Scheduler.h"

namespace ax {

void Timer::setupTimerWithInterval(float seconds, uint32_t repeatCount, float delaySeconds)
{
    rearmedWhileFiring = firing;
    elapsed = -1.0f;
    interval = seconds;
    delay = delaySeconds;
    repeat = repeatCount;
    delayPending = delaySeconds > 0.0f;
    forever = repeatCount == Scheduler::REPEAT_FOREVER;
    fireCount = 0;
}

void Timer::fireOnce(float dt)
{
    ++fireCount;
    firing = true;
    trigger(dt);
    firing = false;
}

// Re-armed by its own call, the timer starts counting from that call: what the frame has left
// belongs to the old schedule.
bool Timer::restartedByItsCall()
{
    if (!rearmedWhileFiring)
        return false;
    rearmedWhileFiring = false;
    elapsed = 0.0f;
    return true;
}

// A callback that unscheduled its own timer has already removed it; an exhausted one is removed here.
bool Timer::stoppedAfterFiring()
{
    if (cancelledWhileRunning)
        return true;
    if (!isExhausted())
        return false;
    cancel();
    return true;
}

void Timer::update(float dt)
{
    // The first frame after arming only starts the clock.
    if (elapsed == -1.0f) {
        elapsed = 0.0f;
        fireCount = 0;
        return;
    }
    elapsed += dt;
    if (delayPending) {
        if (elapsed < delay)
            return;
        delayPending = false;
        fireOnce(delay);
        elapsed -= delay;
        if (restartedByItsCall() || stoppedAfterFiring())
            return;
    }
    const float step = interval > 0.0f ? interval : elapsed;
    while (elapsed >= step && !cancelledWhileRunning) {
        fireOnce(step);
        elapsed -= step;
        if (restartedByItsCall() || stoppedAfterFiring())
            return;
        if (elapsed <= 0.0f)
            return;
    }
}

}
