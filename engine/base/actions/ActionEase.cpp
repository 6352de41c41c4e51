/*
 * Runs an inner interval action on the wrapper's clock, forwarding start, stop and progress to it.
 */
#include "base/actions/ActionEase.h"

#include "base/Log.h"

namespace ax {

ActionEase::~ActionEase()
{
    if (inner)
        inner->release();
}

void ActionEase::initWithAction(ActionInterval* action)
{
    initWithDuration(action->getDuration());
    // Balanced by the destructor's release; the assignment below releases nothing, so call this
    // once per object.
    action->retain();
    inner = action;
}

void ActionEase::startWithTarget(Node* newTarget)
{
    if (!newTarget || !inner) {
        logError("{}ActionEase::startWithTarget error: target or _inner is nullptr!\n");
        return;
    }
    ActionInterval::startWithTarget(newTarget);
    inner->startWithTarget(newTarget);
}

void ActionEase::stop()
{
    if (inner)
        inner->stop();
    ActionInterval::stop();
}

void ActionEase::update(float t)
{
    inner->update(t);
}

}
