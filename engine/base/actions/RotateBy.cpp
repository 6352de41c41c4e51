/*
 * Turns a node by adding a share of delta to the two skew angles read at the start. create gives
 * both axes the same angle, and make is shared by create, clone and reverse.
 */
#include "base/actions/RotateBy.h"

#include "base/Node.h"

namespace ax {

RotateBy* RotateBy::make(float seconds, const Vec3& angles)
{
    auto* rotate = new RotateBy();
    rotate->initWithDuration(seconds);
    rotate->delta = angles;
    rotate->autorelease();
    return rotate;
}

RotateBy* RotateBy::create(float seconds, float angle)
{
    return make(seconds, {angle, angle, 0.0f});
}

RotateBy* RotateBy::clone() const
{
    return make(duration, delta);
}

RotateBy* RotateBy::reverse()
{
    return make(duration, {-delta.x, -delta.y, delta.z});
}

void RotateBy::startWithTarget(Node* newTarget)
{
    ActionInterval::startWithTarget(newTarget);
    if (!newTarget)
        return;
    start.x = newTarget->getRotationSkewX();
    start.y = newTarget->getRotationSkewY();
}

void RotateBy::update(float t)
{
    if (!target)
        return;
    // Equal angles on both axes are a plain rotation and need one setter; a skewed node keeps its
    // two angles apart.
    if (start.x == start.y && delta.x == delta.y) {
        target->setRotation(start.x + t * delta.x);
        return;
    }
    target->setRotationSkewX(start.x + t * delta.x);
    target->setRotationSkewY(start.y + t * delta.y);
}

}
