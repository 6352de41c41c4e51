/*
 * Passes exponentially eased progress to the inner action: 0.5 becomes 1 - 2^-5 = 0.96875.
 * Progress of exactly 1 is passed on as 1, so the inner action reaches its end.
 */
#include "base/actions/EaseExponentialOut.h"

#include "base/actions/EaseExponentialIn.h"
#include "base/actions/Easing.h"

namespace ax {

EaseExponentialOut* EaseExponentialOut::create(ActionInterval* action)
{
    if (!action)
        return nullptr;
    auto* ease = new EaseExponentialOut();
    ease->initWithAction(action);
    ease->autorelease();
    return ease;
}

EaseExponentialOut* EaseExponentialOut::clone() const
{
    return create(inner->clone());
}

ActionEase* EaseExponentialOut::reverse()
{
    return EaseExponentialIn::create(inner->reverse());
}

void EaseExponentialOut::update(float t)
{
    inner->update(easing::expoEaseOut(t));
}

}
