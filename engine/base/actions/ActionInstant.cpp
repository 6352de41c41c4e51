/*
 * Becomes done on its first update; a new start clears that for reuse.
 */
#include "base/actions/ActionInstant.h"

namespace ax {

void ActionInstant::startWithTarget(Node* newTarget)
{
    FiniteTimeAction::startWithTarget(newTarget);
    done = false;
}

void ActionInstant::step(float)
{
    update(1.0f);
}

void ActionInstant::update(float)
{
    done = true;
}

}
