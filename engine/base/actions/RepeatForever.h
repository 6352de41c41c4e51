#pragma once

#include "base/actions/ActionInterval.h"

namespace ax {

// Restarts an interval action endlessly, carrying the time past its end into the next loop.
class RepeatForever : public ActionInterval {
public:
    static RepeatForever* create(ActionInterval* action);

    ~RepeatForever() override;

    RepeatForever* clone() const override;
    RepeatForever* reverse() override;
    bool isDone() const override { return false; }
    void startWithTarget(Node* newTarget) override;
    void step(float dt) override;
    void update(float) override {}

private:
    RepeatForever() = default;

    ActionInterval* inner = nullptr;
};

}
