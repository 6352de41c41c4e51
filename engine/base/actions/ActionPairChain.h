#pragma once

#include <vector>

#include "base/actions/ExtraAction.h"
#include "base/actions/FiniteTimeAction.h"

namespace ax {

// Builds a list of actions as nested pairs ((a, b), c)…, the way Sequence and Spawn hold more than two;
// a single action is paired with an ExtraAction that does nothing.
template <typename Pair>
Pair* chainActionPairs(const std::vector<FiniteTimeAction*>& actions)
{
    if (actions.empty())
        return nullptr;
    if (actions.size() == 1)
        return Pair::createWithTwoActions(actions[0], ExtraAction::create());
    FiniteTimeAction* chain = actions[0];
    for (size_t i = 1; i + 1 < actions.size(); ++i)
        chain = Pair::createWithTwoActions(chain, actions[i]);
    return Pair::createWithTwoActions(chain, actions.back());
}

}
