#pragma once

#include "base/actions/Action.h"

namespace ax {

// An action with a known duration in seconds; the base of interval and instant actions.
class FiniteTimeAction : public Action {
public:
    FiniteTimeAction* clone() const override { return nullptr; }
    FiniteTimeAction* reverse() override { return nullptr; }

    float getDuration() const { return duration; }
    void setDuration(float seconds) { duration = seconds; }

protected:
    FiniteTimeAction() = default;

    float duration = 0.0f;
};

}
