/*
 * Fades to full opacity, or, as the reverse of another fade, to that fade's start opacity.
 */
#include "base/actions/FadeIn.h"

#include "base/actions/FadeOut.h"

namespace ax {

FadeIn* FadeIn::create(float seconds)
{
    auto* fade = new FadeIn();
    fade->initWithDuration(seconds);
    fade->to = 255;
    fade->autorelease();
    return fade;
}

FadeIn::~FadeIn()
{
    if (source)
        source->release();
}

FadeTo* FadeIn::reverse()
{
    FadeOut* fade = FadeOut::create(duration);
    fade->setReverseSource(this);
    return fade;
}

void FadeIn::setReverseSource(FadeTo* fade)
{
    if (fade)
        fade->retain();
    if (source)
        source->release();
    source = fade;
}

void FadeIn::startWithTarget(Node* newTarget)
{
    // Read at start rather than in reverse(), because the source records its opacity only when it
    // starts itself.
    to = source ? source->getStartOpacity() : 255;
    FadeTo::startWithTarget(newTarget);
}

}
