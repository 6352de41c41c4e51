#pragma once

#include <cstdint>

#include "base/Object.h"
#include "base/Vec2.h"

namespace ax {

// One contact point, kept by the render view while the contact lasts. Points are in view coordinates.
class Touch : public Object {
public:
    void setTouchInfo(int32_t slotId, float x, float y, float touchForce = 0.0f, float touchMaxForce = 0.0f);

    int32_t getId() const { return id; }
    Vec2 getLocationInView() const { return point; }
    Vec2 getPreviousLocationInView() const { return previousPoint; }
    Vec2 getStartLocationInView() const { return startPoint; }
    float getForce() const { return force; }
    float getMaxForce() const { return maxForce; }

private:
    int32_t id = 0;
    bool startPointCaptured = false;
    Vec2 startPoint;
    Vec2 point;
    Vec2 previousPoint;
    float force = 0.0f;
    float maxForce = 0.0f;
};

}
