#pragma once

#include "base/actions/ActionEase.h"

namespace ax {

// Bounces off the start before leaving it.
class EaseBounceIn : public ActionEase {
public:
    static EaseBounceIn* create(ActionInterval* action);

    EaseBounceIn* clone() const override;
    // The mirrored ease (EaseBounceOut) of the reversed inner action.
    ActionEase* reverse() override;
    void update(float t) override;

private:
    EaseBounceIn() = default;
};

}
