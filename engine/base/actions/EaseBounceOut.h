#pragma once

#include "base/actions/ActionEase.h"

namespace ax {

// Bounces against the end, never passing it.
class EaseBounceOut : public ActionEase {
public:
    static EaseBounceOut* create(ActionInterval* action);

    EaseBounceOut* clone() const override;
    // The mirrored ease (EaseBounceIn) of the reversed inner action.
    ActionEase* reverse() override;
    void update(float t) override;

private:
    EaseBounceOut() = default;
};

}
