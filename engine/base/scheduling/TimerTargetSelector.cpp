/*
 * Calls a member function on the target at each trigger, and cancels through the scheduler by
 * timer and target.
 */
#include "base/scheduling/TimerTargetSelector.h"

#include "base/scheduling/Scheduler.h"

namespace ax {

TimerTargetSelector::TimerTargetSelector(Scheduler* scheduler, Object* target, SEL_SCHEDULE selector)
    : Timer(scheduler), target(target), selector(selector)
{
}

void TimerTargetSelector::trigger(float dt)
{
    if (target && selector)
        (target->*selector)(dt);
}

void TimerTargetSelector::cancel()
{
    scheduler->unscheduleTimer(this, target);
}

}
