/*
 * Hosts the inventory and crafting panels in one frame and animates its opening and closing. Both
 * panels are made up front and stay children; showPanel only switches which one is visible.
 * shownPanelType is the state that decides between opening, switching and closing, and it changes
 * at once while the fade still runs.
 */
#include "gui/windows/GameGuiWindow.h"

#include "base/actions/CallFunc.h"
#include "base/actions/CallFuncN.h"
#include "base/actions/DelayTime.h"
#include "base/actions/EaseBounceOut.h"
#include "base/actions/FadeIn.h"
#include "base/actions/FadeOut.h"
#include "base/actions/MoveBy.h"
#include "base/actions/ScaleBy.h"
#include "base/actions/ScaleTo.h"
#include "base/actions/Sequence.h"
#include "base/actions/Spawn.h"
#include "base/events/EventDispatcher.h"
#include "gui/windows/CraftingPanel.h"
#include "gui/GameGui.h"
#include "gui/windows/InventoryPanel.h"
#include "base/GameEvents.h"

namespace kelvor {

GameGuiWindow* GameGuiWindow::create(GameGui* gui, const ax::Size& size)
{
    auto* window = new GameGuiWindow();
    if (!window->initWithGui(gui, size)) {
        delete window;
        return nullptr;
    }
    window->autorelease();
    return window;
}

bool GameGuiWindow::initWithGui(GameGui* owner, const ax::Size& size)
{
    if (!Node::init() || !initWithStyle("v2-opaquer/brass"))
        return false;
    gui = owner;
    setContentSize(size);
    setBorderScale(0.8f);
    setOpacityInheritedByChildren(true);
    // Starts transparent and hidden, the state from which showPanel fades in.
    setOpacity(0);
    setVisible(false);
    inventoryPanel = InventoryPanel::create();
    craftingPanel = CraftingPanel::create();
    addPanel(inventoryPanel);
    addPanel(craftingPanel);
    if (Panel* inner = Panel::create("v2-transparent/brass")) {
        inner->setContentSize(size);
        inner->setBorderScale(0.8f);
        addChildWithZOrder(inner, 10);
    }
    return true;
}

void GameGuiWindow::addPanel(ax::Node* panel)
{
    panel->setOpacityInheritedByChildren(true);
    // Same size and origin as the window, so a panel can place its content in window coordinates.
    panel->setContentSize(getContentSize());
    panel->setAnchorPoint(ax::Vec2());
    panel->setPosition(ax::Vec2());
    panel->setVisible(false);
    addChildWithZOrder(panel, 9);
}

void GameGuiWindow::showPanel(int32_t type)
{
    if (type == shownPanelType) {
        hide();
        return;
    }
    // Read before shownPanelType is overwritten: switching from one panel to the other swaps them
    // without replaying the opening animation.
    const bool wasClosed = shownPanelType == 0;
    inventoryPanel->setVisible(type == kInventoryPanel);
    craftingPanel->setVisible(type == kCraftingPanel);
    shownPanel = type == kInventoryPanel ? inventoryPanel : (type == kCraftingPanel ? craftingPanel : nullptr);
    shownPanelType = type;
    updatePosition();
    if (wasClosed) {
        // Cancels a closing animation still under way; otherwise its last step would hide the
        // window that was just reopened.
        stopAllActions();
        setScale(kClosedScale);
        runAction(ax::Spawn::create({ax::FadeIn::create(kAnimationTime), ax::ScaleTo::create(kAnimationTime, 1.0f)}));
    }
    getEventDispatcher()->dispatchCustomEvent(GameEvents::guiWindowChangedPanel, nullptr);
    setVisible(true);
}

void GameGuiWindow::hide()
{
    shownPanelType = 0;
    shownPanel = nullptr;
    stopAllActions();
    // The delay lasts as long as the fade and the shrink beside it, so the window is made
    // invisible only once they have played.
    runAction(ax::Spawn::create({ax::FadeOut::create(kAnimationTime), ax::ScaleTo::create(kAnimationTime, kClosedScale),
        ax::Sequence::create({ax::DelayTime::create(kAnimationTime), ax::CallFuncN::create([](ax::Node* self) { self->setVisible(false); })})}));
    getEventDispatcher()->dispatchCustomEvent(GameEvents::guiWindowChangedPanel, nullptr);
}

void GameGuiWindow::updatePosition()
{
    // The top right corner is the anchor, so the window grows and shrinks towards it.
    setAnchorPoint(ax::Vec2(1.0f, 1.0f));
    if (gui)
        setPosition(gui->getWindowPosition(true));
}

}
