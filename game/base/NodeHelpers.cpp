/*
 * Small stateless helpers over engine types: rectangle and vector arithmetic, scale and visibility
 * queries that walk up the parent chain, and canned actions run on a node. The fades end with an
 * action that detaches the node, so the caller needs no follow-up.
 */
#include "base/NodeHelpers.h"

#include <algorithm>
#include <cmath>

#include "base/actions/CallFuncN.h"
#include "base/actions/DelayTime.h"
#include "base/Director.h"
#include "base/actions/FadeIn.h"
#include "base/actions/FadeOut.h"
#include "base/Node.h"
#include "base/actions/RepeatForever.h"
#include "base/scheduling/Scheduler.h"
#include "base/actions/Sequence.h"
#include "base/actions/TintTo.h"

namespace kelvor::ax_util {

namespace {

// Meant as the last step of a sequence: the node leaves its parent, so a step placed after it
// could not be relied on.
ax::CallFuncN* removeFromParentAction()
{
    return ax::CallFuncN::create([](ax::Node* self) { self->removeFromParent(); });
}

}

float distance(float x1, float y1, float x2, float y2)
{
    return std::hypot(x1 - x2, y1 - y2);
}

ax::Vec2 rotateVector(const ax::Vec2& vector, float degrees)
{
    // Degrees to radians. At 0 degrees (0, 1) becomes (0, -1); at 90 degrees (1, 0) becomes (0,
    // 1).
    float a = degrees * 0.017453292f;
    return {vector.x * std::cos(a) + vector.y * std::sin(a), vector.x * std::sin(a) - vector.y * std::cos(a)};
}

ax::Rect inflateRect(const ax::Rect& rect, const ax::Size& delta)
{
    // The delta is the total growth, half on either side, so the centre stays: x 0 to 10 with a
    // delta of 4 becomes -2 to 12.
    return {rect.origin.x - delta.width / 2, rect.origin.y - delta.height / 2, rect.size.width + delta.width,
            rect.size.height + delta.height};
}

ax::Rect intersectRects(const ax::Rect& a, const ax::Rect& b)
{
    ax::Rect clamped = clampRectToBounds(a, b);
    clamped.size.width = std::max(0.0f, clamped.size.width);
    clamped.size.height = std::max(0.0f, clamped.size.height);
    return clamped;
}

ax::Rect clampRectToBounds(const ax::Rect& rect, const ax::Rect& bounds, float* overshoot)
{
    float x = std::max(rect.getMinX(), bounds.getMinX());
    float y = std::max(rect.getMinY(), bounds.getMinY());
    ax::Rect result(x, y, std::min(rect.getMaxX(), bounds.getMaxX()) - x,
                    std::min(rect.getMaxY(), bounds.getMaxY()) - y);
    if (!overshoot)
        return result;
    // The two axes use opposite signs: 8..14 within 0..10 gives -4 in x but +4 in y. The upper
    // edge is tested first, so a rectangle past both edges reports only that one. The caller
    // supplies two floats, preset for axes that do not overshoot.
    if (rect.getMaxX() > bounds.getMaxX())
        overshoot[0] = bounds.getMaxX() - rect.getMaxX();
    else if (bounds.getMinX() > rect.getMinX())
        overshoot[0] = bounds.getMinX() - rect.getMinX();
    if (rect.getMaxY() > bounds.getMaxY())
        overshoot[1] = rect.getMaxY() - bounds.getMaxY();
    else if (bounds.getMinY() > rect.getMinY())
        overshoot[1] = rect.getMinY() - bounds.getMinY();
    return result;
}

ax::Vec2 getVisiblePoint(float fx, float fy)
{
    auto* director = ax::Director::getInstance();
    ax::Size size = director->getVisibleSize();
    return director->getVisibleOrigin() + ax::Vec2(size.width * fx, size.height * fy);
}

float getScaledWidth(const ax::Node* node)
{
    return node->getContentSize().width * node->getScaleX();
}

float getScaledHeight(const ax::Node* node)
{
    return node->getContentSize().height * node->getScaleY();
}

ax::Size getScaledSize(const ax::Node* node)
{
    return {getScaledWidth(node), getScaledHeight(node)};
}

float getCumulativeScale(const ax::Node* node)
{
    float scale = 1.0f;
    // Includes the node's own scale; a null node gives 1.
    for (; node; node = node->getParent())
        scale *= node->getScale();
    return scale;
}

void scaleToSize(ax::Node* node, const ax::Size& target, bool keepAspect)
{
    // Both content dimensions are divisors and must not be zero. Content of 100 x 50 into 200 x
    // 200 gives factors 2 and 4; keeping the aspect takes 2, so the result fits as 200 x 100.
    const ax::Size& content = node->getContentSize();
    float sx = target.width / content.width;
    float sy = target.height / content.height;
    if (keepAspect)
        node->setScale(std::min(sx, sy));
    else
        node->setScaleXY(sx, sy);
}

bool isVisibleInHierarchy(const ax::Node* node)
{
    // One hidden or fully transparent ancestor is enough to answer false.
    for (; node; node = node->getParent()) {
        if (!node->isVisible() || node->getOpacity() == 0)
            return false;
    }
    return true;
}

void removeChildrenByTag(ax::Node* node, int tag)
{
    // Looks the tag up afresh after each removal instead of iterating over a child list that is
    // changing.
    while (ax::Node* child = node->getChildByTag(tag))
        child->removeFromParentAndCleanup(true);
}

void fadeOutAndRemove(ax::Node* node, float duration)
{
    node->runAction(ax::Sequence::create({ax::FadeOut::create(duration), removeFromParentAction()}));
}

void runFadeSequence(ax::Node* node, float fadeIn, float hold, float fadeOut)
{
    node->runAction(ax::Sequence::create({ax::FadeIn::create(fadeIn), ax::DelayTime::create(hold),
                                          ax::FadeOut::create(fadeOut), removeFromParentAction()}));
}

void runColorPulse(ax::Node* node, const ax::Color3B& colorA, const ax::Color3B& colorB, float period)
{
    // Half the period goes to each colour; the pulse runs until the action is stopped.
    auto* pulse = ax::Sequence::create({ax::TintTo::create(period / 2, colorA), ax::TintTo::create(period / 2, colorB)});
    node->runAction(ax::RepeatForever::create(pulse));
}

void scheduleOnce(std::function<void(float)> callback, void* target, float delay, const std::string& key)
{
    // Interval 0 and repeat count 0 make it fire a single time, after the delay.
    ax::Director::getInstance()->getScheduler()->scheduleCallback(std::move(callback), target, 0.0f, 0, delay, false,
                                                                  key);
}

}
