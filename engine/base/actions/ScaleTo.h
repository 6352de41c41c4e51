#pragma once

#include "base/actions/ActionInterval.h"
#include "base/math/Vec3.h"

namespace ax {

// Scales the node to a factor in all three axes.
class ScaleTo : public ActionInterval {
public:
    static ScaleTo* create(float seconds, float scale);

    ScaleTo* clone() const override { return create(duration, end.x); }
    ScaleTo* reverse() override { return nullptr; }
    void startWithTarget(Node* newTarget) override;
    void update(float t) override;

protected:
    ScaleTo() = default;

    Vec3 start;
    Vec3 end;
    Vec3 delta;
};

}
