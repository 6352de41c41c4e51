#pragma once

#include "base/actions/FiniteTimeAction.h"

namespace ax {

// The empty partner of a lone action in Sequence::create and Spawn::create.
class ExtraAction : public FiniteTimeAction {
public:
    static ExtraAction* create();

    ExtraAction* clone() const override { return create(); }
    ExtraAction* reverse() override { return create(); }
    bool isDone() const override { return true; }

private:
    ExtraAction() = default;
};

}
