#pragma once

#include "base/actions/ActionEase.h"

namespace ax {

// An ease whose curve takes a rate.
class EaseRateAction : public ActionEase {
public:
    float getRate() const { return rate; }

protected:
    EaseRateAction() = default;

    float rate = 0.0f;
};

}
