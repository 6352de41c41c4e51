#pragma once

#include <vector>

#include "base/actions/ActionInterval.h"

namespace ax {

// Runs two actions at the same time; the shorter one is padded with a delay to the longer one's duration.
class Spawn : public ActionInterval {
public:
    static Spawn* createWithTwoActions(FiniteTimeAction* first, FiniteTimeAction* second);
    static Spawn* create(const std::vector<FiniteTimeAction*>& actions);

    ~Spawn() override;

    Spawn* clone() const override;
    Spawn* reverse() override;
    void startWithTarget(Node* newTarget) override;
    void stop() override;
    void update(float t) override;

    bool initWithTwoActions(FiniteTimeAction* first, FiniteTimeAction* second);

private:
    Spawn() = default;

    FiniteTimeAction* _one = nullptr;
    FiniteTimeAction* _two = nullptr;
};

}
