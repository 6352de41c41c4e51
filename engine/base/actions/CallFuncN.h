#pragma once

#include <functional>

#include "base/actions/CallFunc.h"

namespace ax {

// Calls a function with the node the action runs on.
class CallFuncN : public CallFunc {
public:
    static CallFuncN* create(std::function<void(Node*)> function);

    CallFuncN* clone() const override;
    CallFuncN* reverse() override { return clone(); }
    void execute() override;

private:
    CallFuncN() = default;

    std::function<void(Node*)> nodeCallback;
};

}
