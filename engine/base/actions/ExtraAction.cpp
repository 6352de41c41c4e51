/*
 * Creates the do-nothing action, which counts as done from the start.
 */
#include "base/actions/ExtraAction.h"

namespace ax {

ExtraAction* ExtraAction::create()
{
    auto* action = new ExtraAction();
    action->autorelease();
    return action;
}

}
