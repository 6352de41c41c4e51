/*
 * Carries one mouse action as plain data: the kind is fixed at construction, and setters fill in
 * the button, scroll amounts and cursor point. Repeated setCursorPosition calls on one object also
 * track the point before and the first point.
 */
#pragma once

#include <cstdint>

#include "base/Event.h"
#include "base/Vec2.h"

namespace ax {

// A mouse button, move or wheel step. Points are in view coordinates (y down).
class EventMouse : public Event {
public:
    enum class MouseEventType : int32_t {
        MOUSE_NONE = 0,
        MOUSE_DOWN = 1,
        MOUSE_UP = 2,
        MOUSE_MOVE = 3,
        MOUSE_SCROLL = 4,
    };

    explicit EventMouse(MouseEventType type) : Event(Type::MOUSE), mouseEventType(type) {}

    MouseEventType getMouseEventType() const { return mouseEventType; }
    void setMouseButton(int32_t button) { mouseButton = button; }
    int32_t getMouseButton() const { return mouseButton; }
    void setScrollData(float x, float y)
    {
        scrollX = x;
        scrollY = y;
    }
    float getScrollX() const { return scrollX; }
    float getScrollY() const { return scrollY; }

    // Unlike a touch, the previous point keeps its old value on the first call.
    void setCursorPosition(float x, float y)
    {
        // Must run before point is overwritten. Calls with (10, 20) and then (15, 20) leave start
        // and previous at (10, 20) and the current point at (15, 20).
        previousPoint = point;
        point = Vec2(x, y);
        // The flag is never cleared, so a reused event keeps its first start point.
        if (!startPointCaptured) {
            startPoint = point;
            startPointCaptured = true;
        }
    }
    Vec2 getLocationInView() const { return point; }
    Vec2 getPreviousLocationInView() const { return previousPoint; }
    Vec2 getStartLocationInView() const { return startPoint; }

private:
    MouseEventType mouseEventType;
    // Stays -1 until setMouseButton is called.
    int32_t mouseButton = -1;
    float scrollX = 0.0f;
    float scrollY = 0.0f;
    bool startPointCaptured = false;
    Vec2 startPoint;
    Vec2 point;
    Vec2 previousPoint;
};

}
