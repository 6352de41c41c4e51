/*
 * Plays a scale change relative to the scale the node has at the start.
 */
#pragma once

#include "base/actions/ScaleTo.h"

namespace ax {

// Multiplies the node's scale by factors; `end` holds the factors.
class ScaleBy : public ScaleTo {
public:
    static ScaleBy* create(float seconds, float factor);
    static ScaleBy* create(float seconds, float fx, float fy, float fz);

    ScaleBy* clone() const override { return create(duration, end.x, end.y, end.z); }
    // The reciprocal undoes the factor: 2 is reversed by 0.5, 4 by 0.25.
    ScaleBy* reverse() override { return create(duration, 1.0f / end.x, 1.0f / end.y, 1.0f / end.z); }
    void startWithTarget(Node* newTarget) override;

private:
    ScaleBy() = default;
};

}
