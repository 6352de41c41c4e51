/*
 * Lays out menu items and follows one touch at a time through them. A press that hits an item
 * moves the state from WAITING to TRACKING_TOUCH; moves then shift the highlight, and an end or a
 * cancel returns to WAITING. The selected item and the camera of the press are shared by these
 * handlers, and the selected item may be null while a touch is tracked.
 */
#include "2d/Menu.h"

#include <fmt/format.h>

#include "2d/MenuItem.h"
#include "base/Camera.h"
#include "base/Director.h"
#include "base/events/EventDispatcher.h"
#include "base/events/EventListenerTouchOneByOne.h"
#include "base/events/Touch.h"

namespace ax {

Menu* Menu::create()
{
    return createWithItems({});
}

Menu* Menu::createWithItems(const std::vector<MenuItem*>& items)
{
    auto* menu = new Menu();
    if (!menu->initWithArray(items)) {
        delete menu;
        return nullptr;
    }
    menu->autorelease();
    return menu;
}

std::string Menu::getDescription() const
{
    return fmt::format("<Menu | Tag = {}>", getTag());
}

bool Menu::initWithArray(const std::vector<MenuItem*>& items)
{
    if (!initAsFullScreen())
        return false;
    enabled = true;
    const Size window = getDirector()->getWindowSize();
    setCornerPositioning(true);
    setAnchorPoint(Vec2(0.5f, 0.5f));
    setContentSize(window);
    setPositionXY(window.width / 2, window.height / 2);
    int32_t z = 0;
    for (MenuItem* item : items)
        addChildWithZOrder(item, z++);
    selectedItem = nullptr;
    state = State::WAITING;
    setColorInheritedByChildren(true);
    setOpacityInheritedByChildren(true);

    auto* listener = EventListenerTouchOneByOne::create();
    listener->setConsumingTouches(true);
    // The callbacks hold a bare pointer to the menu; the listener is registered against this same
    // node.
    listener->onTouchBegan = [this](Touch* touch, Event* event) { return onTouchBegan(touch, event); };
    listener->onTouchMoved = [this](Touch* touch, Event* event) { onTouchMoved(touch, event); };
    listener->onTouchEnded = [this](Touch* touch, Event* event) { onTouchEnded(touch, event); };
    listener->onTouchCancelled = [this](Touch* touch, Event* event) { onTouchCancelled(touch, event); };
    getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, this);
    return true;
}

void Menu::removeChild(Node* child, bool cleanup)
{
    // The pointer is not retained, so it is dropped before the base call can destroy the child; a
    // later move would otherwise call unselected() on it.
    if (child == selectedItem)
        selectedItem = nullptr;
    Node::removeChild(child, cleanup);
}

void Menu::removeAllChildrenWithCleanup(bool cleanup)
{
    selectedItem = nullptr;
    Node::removeAllChildrenWithCleanup(cleanup);
}

void Menu::onExit()
{
    // Leaving in mid-touch drops the highlight without activating. The state must go back to
    // WAITING, or onTouchBegan would refuse every later press.
    if (state == State::TRACKING_TOUCH) {
        if (selectedItem) {
            selectedItem->unselected();
            selectedItem = nullptr;
        }
        state = State::WAITING;
    }
    Node::onExit();
}

bool Menu::onTouchBegan(Touch* touch, Event*)
{
    Camera* camera = Camera::getVisitingCamera();
    // The state check refuses a second finger while the first is tracked.
    if (state != State::WAITING || !isVisible() || !enabled || !camera)
        return false;
    // The menu's own flag says nothing about its parents, so a hidden ancestor is looked for up to
    // the root.
    for (const Node* ancestor = getParent(); ancestor; ancestor = ancestor->getParent())
        if (!ancestor->isVisible())
            return false;
    selectedItem = getItemForTouch(touch, camera);
    if (!selectedItem)
        return false;
    state = State::TRACKING_TOUCH;
    // Moves are tested with the camera of the press, since they may arrive when another camera or
    // none is visiting.
    selectedWithCamera = camera;
    selectedItem->selected();
    return true;
}

void Menu::onTouchEnded(Touch*, Event*)
{
    // An activation callback may remove the item or release the menu.
    retain();
    // Null when the touch has slid off every item, in which case nothing is activated. The
    // highlight goes first, so the activation callback runs on an unselected item.
    if (MenuItem* item = selectedItem) {
        item->retain();
        item->unselected();
        item->activate();
        item->release();
    }
    // Reset only after the callback, so a press arriving while it runs is refused.
    state = State::WAITING;
    selectedWithCamera = nullptr;
    release();
}

// Ends the touch as onTouchEnded does, but without activating the item.
void Menu::onTouchCancelled(Touch*, Event*)
{
    retain();
    if (MenuItem* item = selectedItem) {
        item->retain();
        item->unselected();
        item->release();
    }
    state = State::WAITING;
    release();
}

void Menu::onTouchMoved(Touch* touch, Event*)
{
    MenuItem* current = getItemForTouch(touch, selectedWithCamera);
    if (current == selectedItem)
        return;
    if (selectedItem)
        selectedItem->unselected();
    // May become null; tracking goes on, and sliding back onto an item highlights it again.
    selectedItem = current;
    if (selectedItem)
        selectedItem->selected();
}

MenuItem* Menu::getItemForTouch(Touch* touch, Camera* camera)
{
    const Vec2 location = touch->getLocation();
    for (Node* child : getChildren()) {
        auto* item = dynamic_cast<MenuItem*>(child);
        if (!item || !item->isVisible() || !item->isEnabled())
            continue;
        const Size& size = item->getContentSize();
        if (hitTestScreenPoint(location, camera, item->getTransformFromWorld(), Rect(0, 0, size.width, size.height),
                               nullptr))
            return item;
    }
    return nullptr;
}

void Menu::alignItemsVerticallyWithPadding(float padding)
{
    // Starts at minus one padding because n items have n - 1 gaps. Two items 40 high with padding
    // 10 give -10 + 50 + 50 = 90, so y starts at 45 and the centres land at 25 and -25. The
    // positions are centres only for items anchored in their middle, as initItem sets them.
    float height = -padding;
    for (const Node* child : getChildren())
        height += child->getContentSize().height * child->getScaleY() + padding;
    float y = height / 2.0f;
    for (Node* child : getChildren()) {
        const float scaled = child->getContentSize().height * child->getScaleY();
        child->setPositionXY(0, y - scaled / 2.0f);
        y -= scaled + padding;
    }
}

}
