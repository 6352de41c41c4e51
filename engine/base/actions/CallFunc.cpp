/*
 * Runs a stored function through the virtual execute, which update calls after the base update, so
 * a subclass can replace the call. An empty function is skipped.
 */
#include "base/actions/CallFunc.h"

#include <utility>

namespace ax {

CallFunc* CallFunc::create(std::function<void()> function)
{
    auto* action = new CallFunc();
    action->callback = std::move(function);
    action->autorelease();
    return action;
}

CallFunc* CallFunc::clone() const
{
    return create(callback);
}

void CallFunc::update(float t)
{
    ActionInstant::update(t);
    execute();
}

void CallFunc::execute()
{
    if (callback)
        callback();
}

}
