#pragma once

#include "base/actions/ActionInterval.h"

namespace ax {

// Wraps an interval action and reshapes its progress through a curve. The wrapper keeps the time;
// the inner action is only ever updated, never stepped.
class ActionEase : public ActionInterval {
public:
    ~ActionEase() override;

    ActionEase* clone() const override { return nullptr; }
    ActionEase* reverse() override { return nullptr; }
    void startWithTarget(Node* newTarget) override;
    void stop() override;
    void update(float t) override;

    virtual ActionInterval* getInnerAction() const { return inner; }

protected:
    ActionEase() = default;

    void initWithAction(ActionInterval* action);

    ActionInterval* inner = nullptr;
};

}
