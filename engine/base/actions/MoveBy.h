#pragma once

#include "base/actions/ActionInterval.h"
#include "base/math/Vec2.h"
#include "base/math/Vec3.h"

namespace ax {

// Moves the node by an offset. Movement from elsewhere while it runs (another move, a direct set) is
// kept: the start follows it, so two moves on one node add up.
class MoveBy : public ActionInterval {
public:
    static MoveBy* create(float seconds, const Vec2& offset);

    MoveBy* clone() const override;
    MoveBy* reverse() override;
    void startWithTarget(Node* newTarget) override;
    void update(float t) override;

protected:
    MoveBy() = default;

    bool initWithDuration(float seconds, const Vec3& offset);

    Vec3 delta;
    Vec3 start;
    Vec3 lastSet;
};

}
