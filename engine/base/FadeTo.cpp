/*
 * Moves a node's opacity in a straight line from its value at the start to a fixed end value.
 */
#include "base/FadeTo.h"

#include <algorithm>

#include "base/Node.h"

namespace ax {

namespace {

uint8_t toByte(float value)
{
    return uint8_t(std::clamp(int(value), 0, 255));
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
    // Signed subtraction lets a fade go down: 200 to 100 at t = 0.25 gives 175.
    if (target)
        target->setOpacity(toByte(float(from) + float(int(to) - int(from)) * t));
}

}
