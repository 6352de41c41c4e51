#pragma once

#include <cstdint>

#include "base/Object.h"

namespace ax {

class Scheduler;

// One scheduled timer; its scheduler's timer element owns it. Fires with interval, repeat count and delay.
class Timer : public Object {
public:
    ~Timer() override = default;

    // Starts the timer afresh: the next update only starts its clock.
    void setupTimerWithInterval(float seconds, uint32_t repeatCount, float delaySeconds);
    void update(float dt);

    virtual void trigger(float dt) = 0;
    // Removes this timer from its scheduler.
    virtual void cancel() = 0;

    bool isExhausted() const { return !forever && fireCount > repeat; }
    bool isCancelledWhileRunning() const { return cancelledWhileRunning; }
    void setCancelledWhileRunning(bool value) { cancelledWhileRunning = value; }
    float getInterval() const { return interval; }
    float getElapsed() const { return elapsed; }

protected:
    explicit Timer(Scheduler* scheduler) : scheduler(scheduler) {}

    Scheduler* scheduler;

private:
    void fireOnce(float dt);
    // Whether the timer is done after a call; true means it may no longer be touched in this update.
    bool stoppedAfterFiring();
    bool restartedByItsCall();

    float elapsed = -1.0f;
    bool forever = false;
    bool delayPending = false;
    uint32_t fireCount = 0;
    uint32_t repeat = 0;
    float delay = 0.0f;
    float interval = 0.0f;
    bool cancelledWhileRunning = false;
    bool firing = false;
    bool rearmedWhileFiring = false;
};

}
