#pragma once

#include "base/actions/FiniteTimeAction.h"

namespace ax {

// Takes no time: does its work in the first step after a start and is done at once.
class ActionInstant : public FiniteTimeAction {
public:
    ActionInstant* clone() const override { return nullptr; }
    // An instant action is its own reverse.
    ActionInstant* reverse() override { return clone(); }
    bool isDone() const override { return done; }
    void startWithTarget(Node* newTarget) override;
    void step(float dt) override;
    void update(float t) override;

protected:
    ActionInstant() = default;

    bool done = false;
};

}
