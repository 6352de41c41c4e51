/*
 * Creates waits that differ only in the duration given.
 */
#include "base/actions/DelayTime.h"

namespace ax {

DelayTime* DelayTime::create(float seconds)
{
    auto* action = new DelayTime();
    action->initWithDuration(seconds);
    action->autorelease();
    return action;
}

}
