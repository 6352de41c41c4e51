/*
 * Builds a sprite button and runs its click callback when a touch begins inside it. Both factories
 * go through initButton, which needs a known sprite frame and sets up the centred caption. The
 * touch listener lives from onEnter to onExit, so a button off the scene holds none. The spinner
 * pointer doubles as the busy flag: startSpinner sets it, stopSpinner clears it, and onTouchBegan
 * refuses touches while it is set.
 */
#include "gui/SpriteButton.h"

#include <algorithm>

#include "2d/sprites/SpriteFrame.h"
#include "2d/sprites/SpriteFrameCache.h"
#include "base/actions/RepeatForever.h"
#include "base/actions/RotateBy.h"
#include "base/Camera.h"
#include "base/events/EventDispatcher.h"
#include "base/events/EventListenerTouchOneByOne.h"
#include "base/events/Touch.h"
#include "gui/MultiLabel.h"
#include "base/AudioManager.h"
#include "base/NodeHelpers.h"

namespace kelvor {

SpriteButton* SpriteButton::create(std::string_view frameName)
{
    auto* button = new SpriteButton();
    if (!button->initButton(frameName)) {
        delete button;
        return nullptr;
    }
    button->autorelease();
    return button;
}

SpriteButton* SpriteButton::createWithBackground(std::string_view frameName, std::string_view backgroundName,
                                                 bool backgroundIsFrame)
{
    auto* button = new SpriteButton();
    if (!button->initButton(frameName)) {
        delete button;
        return nullptr;
    }
    ax::Sprite* background = nullptr;
    if (backgroundIsFrame) {
        ax::SpriteFrame* frame = ax::SpriteFrameCache::getInstance()->findFrame(backgroundName);
        // A missing frame fails the whole creation and frees the button, while a null sprite from
        // the other branch merely leaves backgroundSprite null.
        if (!frame) {
            delete button;
            return nullptr;
        }
        background = ax::Sprite::createWithTextureRect(frame->getTexture(), frame->getRect(), false);
    } else {
        background = ax::Sprite::createWithSpriteFrameName(backgroundName);
    }
    if (background) {
        const ax::Size& size = button->getContentSize();
        background->setPositionXY(size.width / 2.0f, size.height / 2.0f);
        button->addChildWithZOrder(background, 1);
        button->backgroundSprite = background;
    }
    button->autorelease();
    return button;
}

bool SpriteButton::initButton(std::string_view frameName)
{
    if (!ax::SpriteFrameCache::getInstance()->findFrame(frameName) || !initWithSpriteFrameName(frameName))
        return false;
    onClick = nullptr;
    caption = MultiLabel::create("console+hd.fnt", "");
    if (caption) {
        const ax::Size& size = getContentSize();
        caption->setPositionXY(size.width / 2.0f, size.height / 2.0f);
        caption->setAlignment(ax::TextHAlignment::CENTER, ax::TextVAlignment::CENTER);
        caption->setColor(ax::Color3B(0, 0, 0));
        addChildWithZOrder(caption, 2);
    }
    setOpacityInheritedByChildren(true);
    return true;
}

SpriteButton::~SpriteButton()
{
    removeTouchListener();
}

void SpriteButton::removeTouchListener()
{
    if (!touchListener)
        return;
    getEventDispatcher()->removeEventListener(touchListener);
    // Clearing the pointer makes a second call do nothing, as when the destructor follows onExit.
    touchListener = nullptr;
}

void SpriteButton::startSpinner()
{
    // Drops a gear that is still turning, so a repeated call does not leave two. This must precede
    // hiding the caption, because stopSpinner shows it again.
    stopSpinner();
    if (caption)
        caption->setVisible(false);
    spinner = ax::Sprite::createWithSpriteFrameName("icons/gear");
    if (!spinner)
        return;
    const ax::Size& size = getContentSize();
    const ax::Size& gear = spinner->getContentSize();
    float scale = 1.0f;
    // Shrinks the gear to keep a margin of 5 units around it, and never enlarges it. A 60 by 40
    // button with a 50 by 50 gear gives min(1, 50/50, 30/50) = 0.6, so the gear is 30 high.
    if (gear.width > 0.0f && gear.height > 0.0f)
        scale = std::min({1.0f, (size.width - 10.0f) / gear.width, (size.height - 10.0f) / gear.height});
    spinner->setPositionXY(size.width / 2.0f, size.height / 2.0f);
    spinner->setScale(scale);
    addChild(spinner);
    spinner->runAction(ax::RepeatForever::create(ax::RotateBy::create(1.0f, 360.0f)));
}

void SpriteButton::stopSpinner()
{
    if (!spinner)
        return;
    spinner->removeFromParentAndCleanup(true);
    spinner = nullptr;
    if (caption)
        caption->setVisible(true);
}

void SpriteButton::setButtonSize(const ax::Size& size, bool fitBackground)
{
    ax_util::scaleToSize(this, size, false);
    if (!backgroundSprite || backgroundSprite->getScaleX() != backgroundSprite->getScaleY())
        return;
    // The test against 4 keeps the divisor from being zero. A button with a content height of 48
    // and a background 52 wide gives 48 / 48 = 1.
    if (fitBackground && backgroundSprite->getContentSize().width != 4.0f)
        backgroundSprite->setScaleX(getContentSize().height / (backgroundSprite->getContentSize().width - 4.0f));
    // Cancels the button's uneven stretch. With button scales 2 and 1 and a background scale of
    // 0.5, the y scale becomes 0.5 * 2 / 1 = 1, and on screen both axes come to 1.
    if (getScaleY() != 0.0f)
        backgroundSprite->setScaleY(backgroundSprite->getScaleX() * getScaleX() / getScaleY());
}

void SpriteButton::onEnter()
{
    Sprite::onEnter();
    touchListener = ax::EventListenerTouchOneByOne::create();
    touchListener->setConsumingTouches(true);
    touchListener->onTouchBegan = [this](ax::Touch* touch, ax::Event* event) { return onTouchBegan(touch, event); };
    getEventDispatcher()->addEventListenerWithSceneGraphPriority(touchListener, this);
}

void SpriteButton::onExit()
{
    removeTouchListener();
    Sprite::onExit();
}

bool SpriteButton::onTouchBegan(ax::Touch* touch, ax::Event*)
{
    for (const ax::Node* node = this; node; node = node->getParent())
        if (!node->isVisible() || !node->isRunning())
            return false;
    // Returning false leaves the touch unclaimed, so a busy button does not swallow it.
    if (spinner)
        return false;
    const ax::Size& size = getContentSize();
    if (!hitTestScreenPoint(touch->getLocation(), ax::Camera::getVisitingCamera(), getTransformFromWorld(),
                            ax::Rect(0.0f, 0.0f, size.width, size.height), nullptr))
        return false;
    if (AudioManager* audio = AudioManager::getInstance())
        audio->playClick();
    // The callback may remove this button; it lives on until the frame ends.
    if (onClick) {
        // Runs a copy, so the callback may assign a new onClick without destroying the function
        // being executed.
        std::function<void()> click = onClick;
        retain();
        click();
        autorelease();
    }
    return true;
}

}
