#pragma once

#include <cstdint>

#include "base/Object.h"
#include "base/math/Vec2.h"

namespace ax {

// One contact point, kept by the render view while the contact lasts. Points are in view coordinates
// (y down); getLocation and getPreviousLocation convert them to GL coordinates through the director.
class Touch : public Object {
public:
    // Leaves every listener's list of claimed touches, so a later touch at this address is not
    // mistaken for this one.
    ~Touch() override;

    void setTouchPoint(int32_t slotId, float x, float y) { setTouchInfo(slotId, x, y); }
    void setTouchInfo(int32_t slotId, float x, float y, float touchForce = 0.0f, float touchMaxForce = 0.0f);

    int32_t getId() const { return id; }
    Vec2 getLocation() const;
    Vec2 getPreviousLocation() const;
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
