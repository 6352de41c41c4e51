/*
 * Moves a node's three scale factors in a straight line from the values read at the start to the
 * target in end.
 */
#include "base/actions/ScaleTo.h"

#include "base/Node.h"

namespace ax {

ScaleTo* ScaleTo::create(float seconds, float scale)
{
    auto* action = new ScaleTo();
    action->initWithDuration(seconds);
    action->end = {scale, scale, scale};
    action->autorelease();
    return action;
}

void ScaleTo::startWithTarget(Node* newTarget)
{
    ActionInterval::startWithTarget(newTarget);
    if (!newTarget)
        return;
    start = {newTarget->getScaleX(), newTarget->getScaleY(), newTarget->getScaleZ()};
    // ScaleBy replaces this delta after calling this method, while update stays the same for both.
    delta = end - start;
}

void ScaleTo::update(float t)
{
    if (!target)
        return;
    target->setScaleX(start.x + t * delta.x);
    target->setScaleY(start.y + t * delta.y);
    target->setScaleZ(start.z + t * delta.z);
}

}
