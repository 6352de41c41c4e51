#pragma once

#include "base/actions/ActionInterval.h"

namespace ax {

// Waits for its duration; the time model alone makes it finish.
class DelayTime : public ActionInterval {
public:
    static DelayTime* create(float seconds);

    DelayTime* clone() const override { return create(duration); }
    DelayTime* reverse() override { return create(duration); }
    void update(float) override {}

private:
    DelayTime() = default;
};

}
