/*
 * Bends progress with the bounce-in curve before passing it to the inner action: 0.5 becomes
 * 0.234375. Without an inner action, create returns null, so clone and reverse do too.
 */
#include "base/actions/EaseBounceIn.h"

#include "base/actions/EaseBounceOut.h"
#include "base/actions/Easing.h"

namespace ax {

EaseBounceIn* EaseBounceIn::create(ActionInterval* action)
{
    if (!action)
        return nullptr;
    auto* ease = new EaseBounceIn();
    ease->initWithAction(action);
    ease->autorelease();
    return ease;
}

EaseBounceIn* EaseBounceIn::clone() const
{
    return create(inner->clone());
}

ActionEase* EaseBounceIn::reverse()
{
    return EaseBounceOut::create(inner->reverse());
}

void EaseBounceIn::update(float t)
{
    inner->update(easing::bounceEaseIn(t));
}

}
