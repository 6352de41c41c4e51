#pragma once

#include "base/actions/FiniteTimeAction.h"

namespace ax {

// Turns frame times into progress from 0 to 1 over the duration. The first step after a start applies
// progress 0 whatever its frame time; the action is done in the frame that reaches its duration.
class ActionInterval : public FiniteTimeAction {
public:
    ActionInterval* clone() const override { return nullptr; }
    ActionInterval* reverse() override { return nullptr; }
    bool isDone() const override { return done; }
    void startWithTarget(Node* newTarget) override;
    void step(float dt) override;

    // Takes the duration as given: 0 and negative durations finish on the first step.
    bool initWithDuration(float seconds);
    float getElapsed() const { return elapsed; }

protected:
    ActionInterval() = default;

    float elapsed = 0.0f;
    bool firstTick = true;
    bool done = false;
};

}
