#pragma once

#include "base/actions/EaseRateAction.h"

namespace ax {

// Progress raised to the power rate: starts slowly for rates above 1.
class EaseIn : public EaseRateAction {
public:
    static EaseIn* create(ActionInterval* action, float rate);

    EaseIn* clone() const override;
    EaseIn* reverse() override;
    void update(float t) override;

private:
    EaseIn() = default;
};

}
