/*
 * Adds a label and a press zoom to a menu item. Selecting and unselecting run scale actions under
 * one shared tag, so each can find and stop the other's, and the resting scale is remembered
 * between them. Activation and both zooms do nothing while the item is disabled.
 */
#include "2d/MenuItemLabel.h"

#include "base/actions/ScaleTo.h"

namespace ax {

namespace {

constexpr float kZoomSeconds = 0.1f;
constexpr float kZoomFactor = 1.2f;

}

MenuItemLabel* MenuItemLabel::create(Node* label)
{
    auto* item = new MenuItemLabel();
    item->initWithLabel(label, nullptr);
    item->autorelease();
    return item;
}

bool MenuItemLabel::initWithLabel(Node* newLabel, Callback callback)
{
    initItem(std::move(callback));
    originalScale = 1.0f;
    colorBackup = Color3B::WHITE;
    disabledColor = Color3B(126, 126, 126);
    setLabel(newLabel);
    setColorInheritedByChildren(true);
    setOpacityInheritedByChildren(true);
    return true;
}

void MenuItemLabel::setLabel(Node* newLabel)
{
    // Without this check the same label would be added again and then removed as the old one.
    if (newLabel == label)
        return;
    if (newLabel) {
        newLabel->setAnchorPoint(Vec2(0, 0));
        setContentSize(newLabel->getContentSize());
        addChild(newLabel);
    }
    if (label)
        removeChild(label, true);
    label = newLabel;
}

void MenuItemLabel::activate()
{
    if (!isEnabled())
        return;
    // Cuts the zoom back short, so the callback finds the item at its resting scale.
    stopAllActions();
    setScale(originalScale);
    MenuItem::activate();
}

void MenuItemLabel::selected()
{
    if (!isEnabled())
        return;
    MenuItem::selected();
    // A press during the zoom back starts again from the resting scale, so the item never grows
    // beyond 1.2 times it.
    if (Action* running = getActionByTag(kZoomActionTag))
        stopAction(running);
    else
        originalScale = getScale();
    Action* zoom = ScaleTo::create(kZoomSeconds, originalScale * kZoomFactor);
    zoom->setTag(kZoomActionTag);
    runAction(zoom);
}

void MenuItemLabel::unselected()
{
    if (!isEnabled())
        return;
    MenuItem::unselected();
    stopActionByTag(kZoomActionTag);
    Action* zoom = ScaleTo::create(kZoomSeconds, originalScale);
    zoom->setTag(kZoomActionTag);
    runAction(zoom);
}

void MenuItemLabel::setEnabled(bool value)
{
    // Only a real change touches the colours: disabling twice would otherwise back up the disabled
    // colour, and enabling would never bring the real one back.
    if (value != isEnabled()) {
        if (!value) {
            colorBackup = getColor();
            setColor(disabledColor);
        } else {
            setColor(colorBackup);
        }
    }
    MenuItem::setEnabled(value);
}

}
