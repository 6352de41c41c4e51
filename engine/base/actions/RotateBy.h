#pragma once

#include "base/actions/ActionInterval.h"
#include "base/math/Vec3.h"

namespace ax {

// Turns the node by an angle in degrees (clockwise for positive angles); skewed nodes turn both of
// their angles.
class RotateBy : public ActionInterval {
public:
    static RotateBy* create(float seconds, float angle);

    RotateBy* clone() const override;
    RotateBy* reverse() override;
    void startWithTarget(Node* newTarget) override;
    void update(float t) override;

private:
    RotateBy() = default;

    static RotateBy* make(float seconds, const Vec3& angles);

    // Only x and y are used: the two z-rotation angles.
    Vec3 delta;
    Vec3 start;
};

}
