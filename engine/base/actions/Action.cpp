/*
 * Supplies default description and target bookkeeping; stop() later clears target but keeps
 * startTarget.
 */
#include "base/actions/Action.h"

#include <fmt/format.h>

namespace ax {

std::string Action::getDescription() const
{
    return fmt::format("<Action | Tag = {}", tag);
}

void Action::startWithTarget(Node* newTarget)
{
    startTarget = newTarget;
    target = newTarget;
}

}
