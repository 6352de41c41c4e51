/*
 * Replaces execute so that the stored function receives the current target. The base class's own
 * callback stays unset, and an empty function is skipped.
 */
#include "base/actions/CallFuncN.h"

#include <utility>

namespace ax {

CallFuncN* CallFuncN::create(std::function<void(Node*)> function)
{
    auto* action = new CallFuncN();
    action->nodeCallback = std::move(function);
    action->autorelease();
    return action;
}

CallFuncN* CallFuncN::clone() const
{
    return create(nodeCallback);
}

void CallFuncN::execute()
{
    if (nodeCallback)
        nodeCallback(target);
}

}
