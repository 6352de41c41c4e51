/*
 * Passes progress raised to `rate` to the inner action: at rate 2, 0.25 becomes 0.0625.
 */
#include "base/actions/EaseIn.h"

#include "base/actions/Easing.h"

namespace ax {

EaseIn* EaseIn::create(ActionInterval* action, float rate)
{
    if (!action)
        return nullptr;
    auto* ease = new EaseIn();
    ease->initWithAction(action);
    ease->rate = rate;
    ease->autorelease();
    return ease;
}

EaseIn* EaseIn::clone() const
{
    return create(inner->clone(), rate);
}

EaseIn* EaseIn::reverse()
{
    // The inverse power undoes the curve: rate 2 reverses to 0.5.
    return create(inner->reverse(), 1.0f / rate);
}

void EaseIn::update(float t)
{
    inner->update(easing::rateEaseIn(t, rate));
}

}
