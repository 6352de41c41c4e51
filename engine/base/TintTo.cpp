/*
 * Fades a node's colour from what it is at the start to a given one. startWithTarget must run
 * before update, as it reads the starting colour that update blends from.
 */
#include "base/TintTo.h"

#include <algorithm>

#include "base/Node.h"

namespace ax {

namespace {

uint8_t channelAt(uint8_t from, uint8_t to, float t)
{
    // The cast truncates: 200 to 101 at 0.5 is 150.5, stored as 150. The clamp covers a t outside
    // 0 to 1.
    return uint8_t(std::clamp(int(float(from) + float(int(to) - int(from)) * t), 0, 255));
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
