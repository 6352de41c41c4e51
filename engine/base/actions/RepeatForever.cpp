/*
 * Loops an inner action by driving its step directly; the outer update does nothing and isDone
 * stays false. When the inner action is done it is restarted on the same target and given the time
 * left over.
 */
#include "base/actions/RepeatForever.h"

#include <cmath>

#include "base/Log.h"

namespace ax {

RepeatForever* RepeatForever::create(ActionInterval* action)
{
    if (!action) {
        logError("{}RepeatForever::initWithAction error:action is nullptr!\n");
        return nullptr;
    }
    auto* repeat = new RepeatForever();
    repeat->inner = action;
    action->retain();
    repeat->autorelease();
    return repeat;
}

RepeatForever::~RepeatForever()
{
    if (inner)
        inner->release();
}

RepeatForever* RepeatForever::clone() const
{
    return create(inner->clone());
}

RepeatForever* RepeatForever::reverse()
{
    return create(inner->reverse());
}

void RepeatForever::startWithTarget(Node* newTarget)
{
    ActionInterval::startWithTarget(newTarget);
    inner->startWithTarget(newTarget);
}

void RepeatForever::step(float dt)
{
    inner->step(dt);
    const float length = inner->getDuration();
    if (!inner->isDone() || !(length > 0.0f))
        return;
    // With a length of 1 and 2.3 elapsed, 1.3 is left over; whole loops are dropped and 0.3 goes
    // into the next one.
    float overshoot = inner->getElapsed() - length;
    if (overshoot > length)
        overshoot = std::fmod(overshoot, length);
    inner->startWithTarget(target);
    // The restart's first tick drops its time; the overshoot follows in a second step.
    inner->step(0.0f);
    inner->step(overshoot);
}

}
