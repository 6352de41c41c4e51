/*
 * Scales relative to the node's size at the start, reusing ScaleTo for everything but the delta.
 */
#include "base/actions/ScaleBy.h"

namespace ax {

ScaleBy* ScaleBy::create(float seconds, float factor)
{
    return create(seconds, factor, factor, factor);
}

ScaleBy* ScaleBy::create(float seconds, float fx, float fy, float fz)
{
    auto* action = new ScaleBy();
    action->initWithDuration(seconds);
    action->end = {fx, fy, fz};
    action->autorelease();
    return action;
}

void ScaleBy::startWithTarget(Node* newTarget)
{
    ScaleTo::startWithTarget(newTarget);
    // Replaces the delta ScaleTo computed: from 2 with factor 3 it is 2 * 3 - 2 = 4, ending at 6.
    delta = {start.x * end.x - start.x, start.y * end.y - start.y, start.z * end.z - start.z};
}

}
