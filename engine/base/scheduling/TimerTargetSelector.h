#pragma once

#include "base/scheduling/Timer.h"

namespace ax {

using SEL_SCHEDULE = void (Object::*)(float);

// A timer that calls a member function of its target.
class TimerTargetSelector : public Timer {
public:
    TimerTargetSelector(Scheduler* scheduler, Object* target, SEL_SCHEDULE selector);

    void trigger(float dt) override;
    void cancel() override;

    Object* getTarget() const { return target; }
    SEL_SCHEDULE getSelector() const { return selector; }

private:
    Object* target;
    SEL_SCHEDULE selector;
};

}
