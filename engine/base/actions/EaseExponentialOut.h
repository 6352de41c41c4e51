#pragma once

#include "base/actions/ActionEase.h"

namespace ax {

// Exponential finish: rushes off, then settles into the end.
class EaseExponentialOut : public ActionEase {
public:
    static EaseExponentialOut* create(ActionInterval* action);

    EaseExponentialOut* clone() const override;
    // The mirrored ease (EaseExponentialIn) of the reversed inner action.
    ActionEase* reverse() override;
    void update(float t) override;

private:
    EaseExponentialOut() = default;
};

}
