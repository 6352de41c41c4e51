#include "base/actions/TintTo.h"

#include <algorithm>

#include "base/Node.h"

namespace ax {

namespace {

// Clamped as a float: the cast of an infinite or NaN value (an ease with a negative rate) is undefined.
uint8_t channelAt(uint8_t from, uint8_t to, float t)
{
    const float value = float(from) + float(int(to) - int(from)) * t;
    if (!(value > 0.0f))
        return 0;
    return uint8_t(std::min(value, 255.0f));
}

}

TintTo* TintTo::create(float seconds, const Color3B& color)
{
    return createWithRGB(seconds, color.r, color.g, color.b);
}

TintTo* TintTo::createWithRGB(float seconds, uint8_t red, uint8_t green, uint8_t blue)
{
    auto* tint = new TintTo();
    tint->initWithDuration(seconds);
    tint->to = {red, green, blue};
    tint->autorelease();
    return tint;
}

void TintTo::startWithTarget(Node* newTarget)
{
    ActionInterval::startWithTarget(newTarget);
    if (newTarget)
        from = newTarget->getColor();
}

void TintTo::update(float t)
{
    if (!target)
        return;
    target->setColor({channelAt(from.r, to.r, t), channelAt(from.g, to.g, t), channelAt(from.b, to.b, t)});
}

}
