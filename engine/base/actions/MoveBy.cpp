/*
 * Moves a node by an offset while leaving room for other movers, by tracking the position it last
 * set.
 */
#include "base/actions/MoveBy.h"

#include "base/Node.h"

namespace ax {

MoveBy* MoveBy::create(float seconds, const Vec2& offset)
{
    auto* move = new MoveBy();
    move->initWithDuration(seconds, {offset.x, offset.y, 0.0f});
    move->autorelease();
    return move;
}

bool MoveBy::initWithDuration(float seconds, const Vec3& offset)
{
    ActionInterval::initWithDuration(seconds);
    delta = offset;
    return true;
}

MoveBy* MoveBy::clone() const
{
    auto* move = new MoveBy();
    move->initWithDuration(duration, delta);
    move->autorelease();
    return move;
}

MoveBy* MoveBy::reverse()
{
    auto* move = new MoveBy();
    move->initWithDuration(duration, -delta);
    move->autorelease();
    return move;
}

void MoveBy::startWithTarget(Node* newTarget)
{
    ActionInterval::startWithTarget(newTarget);
    if (newTarget)
        start = lastSet = newTarget->getPosition3D();
}

void MoveBy::update(float t)
{
    if (!target)
        return;
    // Shifts made by others since the last update go into `start`. With offset 100, t = 0.5 sets
    // 50; if something moves the node to 60, `start` becomes 10 and t = 0.6 sets 70.
    start += target->getPosition3D() - lastSet;
    const Vec3 position = start + delta * t;
    target->setPosition3D(position);
    lastSet = position;
}

}
