#include "base/events/EventMouse.h"

#include "base/Director.h"

namespace ax {

void EventMouse::setScrollData(float x, float y)
{
    scrollX = x;
    scrollY = y;
}

void EventMouse::setCursorPosition(float x, float y)
{
    // Unlike a touch, the first position leaves previousPoint at its old value.
    previousPoint = point;
    point = Vec2(x, y);
    if (!startPointCaptured) {
        startPoint = point;
        startPointCaptured = true;
    }
}

Vec2 EventMouse::getLocation() const
{
    return Director::getInstance()->convertToGL(point);
}

}
