/*
 * Tracks the positions and force of one contact, and clears its claims in one-by-one listeners on
 * destruction.
 */
#include "base/events/Touch.h"

#include "base/Director.h"
#include "base/events/EventListenerTouchOneByOne.h"

namespace ax {

Touch::~Touch()
{
    EventListenerTouchOneByOne::forgetTouch(this);
}

void Touch::setTouchInfo(int32_t slotId, float x, float y, float touchForce, float touchMaxForce)
{
    id = slotId;
    previousPoint = point;
    point = Vec2(x, y);
    force = touchForce;
    maxForce = touchMaxForce;
    // The first report also overwrites previousPoint, so a new touch shows no movement: (10, 20)
    // fills the three points, and (15, 20) next leaves previousPoint at (10, 20).
    if (!startPointCaptured) {
        startPoint = point;
        previousPoint = point;
        startPointCaptured = true;
    }
}

Vec2 Touch::getLocation() const
{
    return Director::getInstance()->convertToGL(point);
}

Vec2 Touch::getPreviousLocation() const
{
    return Director::getInstance()->convertToGL(previousPoint);
}

}
