/*
 * Bends progress with the bounce-out curve before passing it to the inner action: 0.5 becomes
 * 0.765625. An inner action whose clone or reverse is null makes this one's null as well.
 */
#include "base/actions/EaseBounceOut.h"

#include "base/actions/EaseBounceIn.h"
#include "base/actions/Easing.h"

namespace ax {

EaseBounceOut* EaseBounceOut::create(ActionInterval* action)
{
    if (!action)
        return nullptr;
    auto* ease = new EaseBounceOut();
    ease->initWithAction(action);
    ease->autorelease();
    return ease;
}

EaseBounceOut* EaseBounceOut::clone() const
{
    return create(inner->clone());
}

ActionEase* EaseBounceOut::reverse()
{
    return EaseBounceIn::create(inner->reverse());
}

void EaseBounceOut::update(float t)
{
    inner->update(easing::bounceEaseOut(t));
}

}
