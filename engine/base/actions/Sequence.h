#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "base/actions/ActionInterval.h"

namespace ax {

// Runs two actions one after the other; longer chains nest to the left: (((a, b), c), d).
class Sequence : public ActionInterval {
public:
    static Sequence* createWithTwoActions(FiniteTimeAction* first, FiniteTimeAction* second);
    static Sequence* create(const std::vector<FiniteTimeAction*>& actions);

    ~Sequence() override;

    Sequence* clone() const override;
    Sequence* reverse() override;
    bool isDone() const override;
    void startWithTarget(Node* newTarget) override;
    void stop() override;
    void update(float t) override;

    bool initWithTwoActions(FiniteTimeAction* first, FiniteTimeAction* second);
    FiniteTimeAction* getAction(size_t index) const { return _actions[index]; }

private:
    Sequence() = default;

    void finishFirstPart();

    std::array<FiniteTimeAction*, 2> _actions{};
    // Progress at which the first action ends.
    float splitPoint = 0.0f;
    // The part updated last; -1 before the first update.
    int32_t lastIndex = -1;
};

}
