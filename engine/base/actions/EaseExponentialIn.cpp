/*
 * Passes exponentially eased progress to the inner action: 0.5 becomes 2^-5 - 0.001 = 0.03025. The
 * inner action's last update gets 0.999, so it stops just short of its end value.
 */
#include "base/actions/EaseExponentialIn.h"

#include "base/actions/EaseExponentialOut.h"
#include "base/actions/Easing.h"

namespace ax {

EaseExponentialIn* EaseExponentialIn::create(ActionInterval* action)
{
    if (!action)
        return nullptr;
    auto* ease = new EaseExponentialIn();
    ease->initWithAction(action);
    ease->autorelease();
    return ease;
}

EaseExponentialIn* EaseExponentialIn::clone() const
{
    return create(inner->clone());
}

ActionEase* EaseExponentialIn::reverse()
{
    return EaseExponentialOut::create(inner->reverse());
}

void EaseExponentialIn::update(float t)
{
    inner->update(easing::expoEaseIn(t));
}

}
