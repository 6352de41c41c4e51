#include "base/actions/FadeTo.h"

#include <algorithm>

#include "base/Node.h"

namespace ax {

namespace {

// Clamped as a float: the cast of an infinite or NaN value (an ease with a negative rate) is undefined.
uint8_t toByte(float value)
{
    if (!(value > 0.0f))
        return 0;
    return uint8_t(std::min(value, 255.0f));
}

}

FadeTo* FadeTo::create(float seconds, uint8_t opacity)
{
    auto* fade = new FadeTo();
    fade->initWithDuration(seconds);
    fade->to = opacity;
    fade->autorelease();
    return fade;
}

void FadeTo::startWithTarget(Node* newTarget)
{
    ActionInterval::startWithTarget(newTarget);
    if (newTarget)
        from = newTarget->getOpacity();
}

void FadeTo::update(float t)
{
    if (target)
        target->setOpacity(toByte(float(from) + float(int(to) - int(from)) * t));
}

}
