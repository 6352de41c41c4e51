#pragma once

#include "base/actions/ActionEase.h"

namespace ax {

// Exponential start: barely moves at first, then rushes to the end.
class EaseExponentialIn : public ActionEase {
public:
    static EaseExponentialIn* create(ActionInterval* action);

    EaseExponentialIn* clone() const override;
    // The mirrored ease (EaseExponentialOut) of the reversed inner action.
    ActionEase* reverse() override;
    void update(float t) override;

private:
    EaseExponentialIn() = default;
};

}
