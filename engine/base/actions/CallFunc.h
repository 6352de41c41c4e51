#pragma once

#include <functional>

#include "base/actions/ActionInstant.h"

namespace ax {

// Calls a function when its turn comes; it may add or remove any node's actions, its own included.
class CallFunc : public ActionInstant {
public:
    static CallFunc* create(std::function<void()> function);

    CallFunc* clone() const override;
    CallFunc* reverse() override { return clone(); }
    void update(float t) override;

    virtual void execute();

protected:
    CallFunc() = default;

private:
    std::function<void()> callback;
};

}
