/*
 * Fades to zero opacity, or, as the reverse of another fade, to the opacity that fade started
 * from.
 */
#include "base/actions/FadeOut.h"

#include "base/actions/FadeIn.h"

namespace ax {

FadeOut* FadeOut::create(float seconds)
{
    auto* fade = new FadeOut();
    fade->initWithDuration(seconds);
    fade->to = 0;
    fade->autorelease();
    return fade;
}

FadeOut::~FadeOut()
{
    if (source)
        source->release();
}

FadeTo* FadeOut::reverse()
{
    FadeIn* fade = FadeIn::create(duration);
    fade->setReverseSource(this);
    return fade;
}

void FadeOut::setReverseSource(FadeTo* fade)
{
    // Retained before the old source is released, so setting the same fade twice cannot free it.
    if (fade)
        fade->retain();
    if (source)
        source->release();
    source = fade;
}

void FadeOut::startWithTarget(Node* newTarget)
{
    to = source ? source->getStartOpacity() : 0;
    FadeTo::startWithTarget(newTarget);
}

}
