/*
 * Carries one mouse action with its button, scroll amounts and cursor positions. Feeding positions
 * through setCursorPosition shifts the current point into the previous one, and the first call
 * also fixes the start point.
 */
#pragma once

#include <cstdint>

#include "base/events/Event.h"
#include "base/math/Vec2.h"

namespace ax {

// A mouse action; points are kept in view coordinates (y down) and converted on request.
class EventMouse : public Event {
public:
    enum class MouseEventType : int32_t {
        MOUSE_NONE = 0,
        MOUSE_DOWN = 1,
        MOUSE_UP = 2,
        MOUSE_MOVE = 3,
        MOUSE_SCROLL = 4,
    };

    explicit EventMouse(MouseEventType mouseEventType) : Event(Type::MOUSE), mouseEventType(mouseEventType) {}

    MouseEventType getMouseEventType() const { return mouseEventType; }
    int32_t getMouseButton() const { return mouseButton; }
    void setMouseButton(int32_t button) { mouseButton = button; }
    void setScrollData(float x, float y);
    float getScrollX() const { return scrollX; }
    float getScrollY() const { return scrollY; }

    void setCursorPosition(float x, float y);
    Vec2 getLocationInView() const { return point; }
    Vec2 getPreviousLocationInView() const { return previousPoint; }
    Vec2 getStartLocationInView() const { return startPoint; }
    // In GL coordinates, through the director.
    Vec2 getLocation() const;

private:
    MouseEventType mouseEventType;
    // Holds -1 until setMouseButton is called.
    int32_t mouseButton = -1;
    float scrollX = 0.0f;
    float scrollY = 0.0f;
    // Set by the first setCursorPosition and not cleared afterwards: positions (10, 20) then (15,
    // 20) leave both startPoint and previousPoint at (10, 20).
    bool startPointCaptured = false;
    Vec2 startPoint;
    Vec2 point;
    Vec2 previousPoint;
};

}
