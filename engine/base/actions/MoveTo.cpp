/*
 * Turns an absolute position into the offset that MoveBy plays, measured when the action starts,
 * so the path begins wherever the node then stands.
 */
#include "base/actions/MoveTo.h"

#include "base/Node.h"

namespace ax {

MoveTo* MoveTo::create(float seconds, const Vec2& position)
{
    auto* move = new MoveTo();
    move->ActionInterval::initWithDuration(seconds);
    move->end = {position.x, position.y, 0.0f};
    move->autorelease();
    return move;
}

MoveTo* MoveTo::clone() const
{
    return create(duration, {end.x, end.y});
}

void MoveTo::startWithTarget(Node* newTarget)
{
    MoveBy::startWithTarget(newTarget);
    if (newTarget)
        delta = end - newTarget->getPosition3D();
}

}
