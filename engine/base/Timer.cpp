/*
 * Adds up frame time and fires once for each full step it holds, after an optional delay. Setup
 * has to come before update, since it arms the clock by setting elapsed to -1.
 */
#include "base/Timer.h"

#include "base/Scheduler.h"

namespace ax {

void Timer::setupTimerWithInterval(float seconds, uint32_t repeatCount, float delaySeconds)
{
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
    trigger(dt);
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
        fireOnce(delay);
        elapsed -= delay;
        delayPending = false;
        if (cancelledWhileRunning)
            return;
        if (isExhausted()) {
            cancel();
            return;
        }
    }
    // An interval of 0 fires once per update with the whole elapsed time. With interval 0.5 and
    // 1.2 elapsed, the loop can fire twice and carries 0.2 over.
    const float step = interval > 0.0f ? interval : elapsed;
    while (elapsed >= step && !cancelledWhileRunning) {
        fireOnce(step);
        elapsed -= step;
        // A callback that unscheduled its own timer has already removed it.
        if (cancelledWhileRunning)
            return;
        if (isExhausted()) {
            cancel();
            return;
        }
        // With a step of 0 the loop condition would hold forever; this ends it.
        if (elapsed <= 0.0f)
            return;
    }
}

}
