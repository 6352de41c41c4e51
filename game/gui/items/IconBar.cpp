/*
 * Draws a fractional value as a row of icons, all cut from one sprite frame and drawn in one
 * batch. rebuild makes the back and front sprites whenever the maximum or the spacing changes,
 * then hands over to setValue, which sets the fronts' opacity and starts the animations. The two
 * icon lists run in parallel, with the index being the number of whole units below that icon.
 */
#include "gui/items/IconBar.h"

#include <algorithm>
#include <cmath>

#include "2d/sprites/Sprite.h"
#include "2d/sprites/SpriteBatchNode.h"
#include "2d/sprites/SpriteFrame.h"
#include "2d/sprites/SpriteFrameCache.h"
#include "base/actions/RepeatForever.h"
#include "base/actions/ScaleTo.h"
#include "base/actions/Sequence.h"
#include "base/actions/Spawn.h"
#include "base/actions/TintTo.h"

namespace kelvor {

namespace {

constexpr size_t kBatchCapacity = 29;
constexpr uint8_t kBackOpacity = 128;
constexpr float kPopScale = 1.3f;
constexpr float kPopSeconds = 0.25f;
// One direction of the blink, so a full cycle takes 0.8 seconds.
constexpr float kBlinkSeconds = 0.4f;

}

IconBar* IconBar::create(std::string_view frameName, float maxValue)
{
    ax::SpriteFrame* frame = ax::SpriteFrameCache::getInstance()->findFrame(frameName);
    if (!frame)
        return nullptr;
    auto* bar = new IconBar();
    if (!bar->initWithFrame(frame, maxValue)) {
        delete bar;
        return nullptr;
    }
    bar->autorelease();
    return bar;
}

IconBar::~IconBar()
{
    if (iconFrame)
        iconFrame->release();
}

bool IconBar::initWithFrame(ax::SpriteFrame* frame, float initialMax)
{
    if (!init())
        return false;
    iconFrame = frame;
    // rebuild reads the frame again long after creation, so the bar holds its own reference.
    iconFrame->retain();
    iconBatch = ax::SpriteBatchNode::createWithTexture(frame->getTexture(), kBatchCapacity);
    if (!iconBatch)
        return false;
    addChildWithZOrder(iconBatch, 0);
    spacing = 5.0f;
    maxValue = initialMax;
    // Starting at the maximum means the setValue call in rebuild sees no change, so a new bar
    // appears without a pop.
    value = initialMax;
    rebuild();
    return true;
}

void IconBar::rebuild()
{
    if (maxValue <= 0.0f)
        return;
    iconBatch->removeAllChildrenWithCleanup(true);
    // The batch held the sprites, so the old pointers must go with them.
    backIcons.clear();
    frontIcons.clear();
    const ax::Size& frameSize = iconFrame->getUntrimmedSize();
    float w = frameSize.width;
    // A maximum of 3 with icons 20 wide and spacing 5 gives 2 * 5 + 3 * 20 = 70.
    setContentSize(ax::Size((maxValue - 1.0f) * spacing + maxValue * w, frameSize.height));
    auto count = size_t(std::ceil(maxValue));
    for (size_t i = 0; i < count; ++i) {
        // A maximum of 2.5 gives three icons with fills 1, 1 and 0.5. With width 20 and spacing 5
        // the third is centred at 40 + 10 + 10 - 5 = 55, so its left edge is at 50, where a whole
        // icon's would be.
        float fill = std::clamp(maxValue - float(i), 0.0f, 1.0f);
        // A cut icon keeps its left edge.
        float x = w * float(i) + w * 0.5f + float(i) * spacing - (1.0f - fill) * w * 0.5f;
        ax::Sprite* back = makeIcon(fill, x, ax::Color3B::BLACK, 0);
        back->setOpacity(kBackOpacity);
        backIcons.push_back(back);
        frontIcons.push_back(makeIcon(fill, x, fillColor, 1));
    }
    // Sets the new fronts' opacity and brings the value down if the maximum fell below it.
    setValue(value);
}

ax::Sprite* IconBar::makeIcon(float fill, float x, const ax::Color3B& tint, int32_t z)
{
    ax::Sprite* icon = ax::Sprite::createWithSpriteFrame(iconFrame);
    ax::Rect rect = iconFrame->getRect();
    if (fill < 1.0f) {
        rect.size.width *= fill;
        icon->setTextureRect(rect);
    }
    icon->setPosition(ax::Vec2(x, iconFrame->getUntrimmedSize().height * 0.5f));
    icon->setColor(tint);
    iconBatch->addChildWithZOrder(icon, z);
    return icon;
}

void IconBar::setValue(float newValue)
{
    // NaN would pass through clamp unchanged and then be stored and cast to an integer.
    if (std::isnan(newValue))
        return;
    float clamped = std::clamp(newValue, 0.0f, maxValue);
    bool changed = clamped != value;
    value = clamped;
    for (size_t i = 0; i < frontIcons.size(); ++i) {
        ax::Sprite* icon = frontIcons[i];
        float reached = value - float(i);
        // At value 2.5 icons 0 and 1 get 255, icon 2 gets 50 + 102.5, cut to 152, and icon 3 gets
        // 0. At exactly 2, icon 2 still shows faintly at 50.
        icon->setOpacity(reached >= 0.0f ? uint8_t(50.0f + 205.0f * std::clamp(reached, 0.0f, 1.0f)) : 0);
        icon->setColor(fillColor);
        if (changed)
            animateReached(icon, i);
    }
}

void IconBar::animateReached(ax::Sprite* icon, size_t index)
{
    icon->stopAllActions();
    // The cast drops the fraction, so 2.5 picks icon 2. A full bar picks none: value 3 of 3 would
    // be index 3, past the last icon.
    if (index != size_t(value)) {
        icon->setScale(1.0f);
        return;
    }
    icon->setScale(kPopScale);
    icon->setColor(ax::Color3B::WHITE);
    if (index == 0) {
        // Below one the last icon blinks until the value rises.
        icon->runAction(ax::ScaleTo::create(kPopSeconds, 1.0f));
        // Runs beside the scale action, not in a Spawn with it, because an endless action has no
        // duration to combine.
        icon->runAction(ax::RepeatForever::create(ax::Sequence::createWithTwoActions(
            ax::TintTo::create(kBlinkSeconds, ax::Color3B::WHITE), ax::TintTo::create(kBlinkSeconds, fillColor))));
        return;
    }
    icon->runAction(ax::Spawn::createWithTwoActions(ax::ScaleTo::create(kPopSeconds, 1.0f),
        ax::TintTo::create(kPopSeconds, fillColor)));
}

void IconBar::setMaxValue(float newMaxValue)
{
    if (newMaxValue <= 0.0f || newMaxValue == maxValue)
        return;
    maxValue = newMaxValue;
    rebuild();
}

void IconBar::setSpacing(float newSpacing)
{
    if (newSpacing == spacing)
        return;
    spacing = newSpacing;
    rebuild();
}

void IconBar::setIconColor(const ax::Color3B& color)
{
    if (color == fillColor)
        return;
    fillColor = color;
    for (ax::Sprite* icon : frontIcons) {
        // A running tint would carry on towards the old colour, and a stopped pop could leave the
        // icon enlarged, hence the scale reset.
        icon->stopAllActions();
        icon->setScale(1.0f);
        icon->setColor(color);
    }
}

}
