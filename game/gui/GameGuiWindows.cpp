/*
 * Opens and closes the overlays of the display and moves items between containers by touch. The
 * registered containers and the item sprites are kept in two maps, each entry holding one retain
 * that releaseItemWindows gives back. A drag runs from beginDrag through onTouchMoved to
 * onTouchEnded, with draggedSprite and the dragging flag as shared state; the end either drops the
 * item, selects its hotbar slot or does nothing more, and endDrag then clears the sprite. The
 * tooltip works the same way around tooltipTarget, which stays retained until another sprite or
 * null replaces it.
 */
#include "gui/GameGui.h"

#include <algorithm>
#include <array>

#include "2d/LayerGradient.h"
#include "2d/Menu.h"
#include "2d/MenuItemLabel.h"
#include "2d/sprites/Sprite.h"
#include "2d/sprites/SpriteFrameCache.h"
#include "base/Director.h"
#include "base/events/EventDispatcher.h"
#include "base/events/Touch.h"
#include "base/RetainedVector.h"
#include "gui/windows/GameGuiWindow.h"
#include "gui/windows/GameMap.h"
#include "gui/items/InventoryItemSprite.h"
#include "gui/items/ItemContainer.h"
#include "gui/items/ItemSprite.h"
#include "gui/MultiLabel.h"
#include "gui/Panel.h"
#include "gui/SpriteButton.h"
#include "gui/windows/TeleportPanel.h"
#include "shell/GameManager.h"
#include "base/NodeHelpers.h"
#include "ui/Label.h"
#include "base/GameEvents.h"
#include "world/InventoryItem.h"
#include "world/Player.h"
#include "world/definitions/Item.h"

namespace kelvor {

// Game menu, window and map.

void GameGui::toggleGameMenu()
{
    // A menu that is already open is removed and the pointer cleared, so the same call serves the
    // key, the Cancel entry and closeTopWindow.
    if (gameMenu) {
        gameMenu->removeFromParent();
        gameMenu = nullptr;
        return;
    }
    auto* layer = ax::LayerGradient::createWithColors(ax::Color4B(66, 66, 66, 130), ax::Color4B(0, 0, 0, 130));
    gameMenu = layer;
    addChildWithZOrder(gameMenu, 21);
    // Builds one entry. Its callback closes the menu before it runs the action, and an empty
    // action, as for Cancel, makes the entry do nothing but close. The result is null when the
    // label cannot be made, which the check before the panel is filled relies on.
    auto item = [this](const char* text, std::function<void()> action) -> ax::MenuItemLabel* {
        ax::Label* label = ax::Label::createWithBMFont(kMenuFont, text, ax::TextHAlignment::LEFT, 0);
        if (!label)
            return nullptr;
        auto* entry = ax::MenuItemLabel::create(label);
        entry->setCallback([this, action](ax::Object*) {
            playClick();
            toggleGameMenu();
            if (action)
                action();
        });
        entry->setScale(0.6f);
        return entry;
    };
    ax::MenuItemLabel* leave = item("Leave game", [] {
        if (GameManager* manager = GameManager::getInstance())
            manager->backToMenu();
    });
    ax::MenuItemLabel* cancel = item("Cancel", nullptr);
    Panel* panel = Panel::create("v2-opaquer/brass");
    if (!panel || !leave || !cancel)
        return;
    panel->setContentSize(ax::Size(600.0f, 200.0f));
    panel->setAnchorPoint(ax::Vec2(0.5f, 0.5f));
    const ax::Size windowSize = ax::Director::getInstance()->getWindowSize();
    panel->setPosition(ax::Vec2(windowSize.width / 2.0f, windowSize.height / 2.0f));
    gameMenu->addChildWithZOrder(panel, 1);
    ax::Menu* menu = ax::Menu::createWithItems({leave, cancel});
    menu->alignItemsVerticallyWithPadding(10.0f);
    // The panel is 600 by 200, so 300 is its middle and 110 lies 10 points above half its height.
    menu->setPosition(ax::Vec2(300.0f, 110.0f));
    panel->addChildWithZOrder(menu, 2);
}

bool GameGui::closeTopWindow()
{
    // One layer is closed per call, and the order of the tests decides which. With the menu open
    // over the map, the first call closes the menu and the second the map.
    if (gameMenu) {
        toggleGameMenu();
        return true;
    }
    if (window && window->getShownPanelType() != 0) {
        window->hide();
        return true;
    }
    return closeOneForTeleport();
}

// Shared by closeTopWindow and activateZoneTeleport. It returns after the first thing it closes,
// so an open map leaves the teleport panel for a later call.
bool GameGui::closeOneForTeleport()
{
    if (gameMenu) {
        toggleGameMenu();
        return true;
    }
    if (map->isShown()) {
        map->toggle();
        if (mapButton)
            mapButton->setColor(ax::Color3B::WHITE);
        return true;
    }
    if (isTeleportPanelVisible()) {
        deactivateZoneTeleport();
        return true;
    }
    return false;
}

void GameGui::toggleMap()
{
    map->toggle();
    // Read after the toggle, so the yellow tint stands for the state the map has just taken.
    if (mapButton)
        mapButton->setColor(map->isShown() ? ax::Color3B(255, 255, 0) : ax::Color3B::WHITE);
}

// Any of the four may still be null, so both callers test each node. Hiding and showing go through
// this one list, which keeps a node from being hidden without being shown again.
std::array<ax::Node*, 4> GameGui::teleportHiddenNodes() const
{
    return {hotbar, statusNode, buttonsNode, cornerButton};
}

void GameGui::deactivateZoneTeleport()
{
    for (ax::Node* node : teleportHiddenNodes())
        if (node)
            node->setVisible(true);
    if (teleportPanel)
        teleportPanel->setVisible(false);
    // Sent on each call, whether or not the panel was showing, so listeners must accept it in
    // either case.
    getEventDispatcher()->dispatchCustomEvent(GameEvents::playerDidDeactivateZoneTeleport, nullptr);
}

void GameGui::activateZoneTeleport(void* teleporter)
{
    if (window)
        window->hide();
    // Has to run before the nodes are hidden: if the teleport panel is already open, this step
    // deactivates it and makes the four nodes visible again, and the loop below then hides them
    // for the new opening.
    closeOneForTeleport();
    for (ax::Node* node : teleportHiddenNodes())
        if (node)
            node->setVisible(false);
    if (teleportPanel)
        teleportPanel->open(teleporter);
}

void GameGui::highlightBubbles()
{
    // Without a window the type is 0, which matches neither panel, so both buttons get their plain
    // frames.
    const int32_t shown = window ? window->getShownPanelType() : 0;
    if (inventoryButton)
        inventoryButton->setSpriteFrameByName(
            shown == GameGuiWindow::kInventoryPanel ? "hud/bubble-top-highlight" : "hud/bubble-top");
    if (craftingButton)
        craftingButton->setSpriteFrameByName(
            shown == GameGuiWindow::kCraftingPanel ? "hud/bubble-top-chop-highlight" : "hud/bubble-top-chop");
}

ax::Vec2 GameGui::getWindowPosition(bool rightSide) const
{
    const Edges edges = visibleEdges();
    // Without the corner button an empty rectangle at the top left stands in. With a left edge of
    // 0, a top of 700 and a margin of 10, the left position is then (10, 710).
    const ax::Rect corner = cornerButton ? cornerButton->getBoundingBox() : ax::Rect(edges.left, edges.top, 0, 0);
    const float x = rightSide ? hotbar->getBoundingBox().getMinX() : corner.getMinX() + margin;
    return {x, corner.getMinY() + 10.0f};
}

// Item windows.

void GameGui::registerContainer(int32_t id, ItemContainer* container)
{
    // Retained before the earlier one is released, so registering the same container again under
    // its id cannot free it in between.
    container->retain();
    if (ItemContainer* previous = getItemContainer(id))
        previous->release();
    containers[id] = container;
}

ItemContainer* GameGui::getItemContainer(int32_t id) const
{
    auto found = containers.find(id);
    return found == containers.end() ? nullptr : found->second;
}

InventoryItemSprite* GameGui::getItemSprite(uint16_t code) const
{
    auto found = itemSprites.find(code);
    return found == itemSprites.end() ? nullptr : found->second;
}

void GameGui::placeInventoryItem(InventoryItem* item)
{
    uint16_t code = item->getItem()->code;
    InventoryItemSprite* sprite = getItemSprite(code);
    // A sprite left from an inventory the player has since let go of shows a freed item.
    if (sprite && sprite->getInventoryItem() != item) {
        // The sprite is taken out of its container and parent before the map's retain is given
        // back, and the erase keeps no pointer to it behind. Setting it to null leads into the
        // creation below.
        sprite->detachFromContainer();
        sprite->removeFromParentAndCleanup(true);
        sprite->release();
        itemSprites.erase(code);
        sprite = nullptr;
    }
    if (!sprite) {
        sprite = InventoryItemSprite::create(item);
        if (!sprite)
            return;
        // This retain belongs to the map entry, so the sprite outlives being moved between
        // containers and the drag layer.
        sprite->retain();
        itemSprites[code] = sprite;
    }
    // An item whose container id has no registered container is detached but keeps its map entry,
    // so its sprite can be placed again later.
    if (ItemContainer* container = getItemContainer(int32_t(item->getContainer())))
        container->placeItem(sprite, item->getSlot(), item->getTab());
    else
        sprite->detachFromContainer();
    sprite->updateCount();
}


void GameGui::releaseItemWindows()
{
    // Sprites leave their containers first, while those are still retained, and the containers are
    // released afterwards. Both maps end empty, so a second call does nothing.
    for (const auto& [code, sprite] : itemSprites) {
        sprite->detachFromContainer();
        sprite->release();
    }
    itemSprites.clear();
    for (const auto& [id, container] : containers)
        container->release();
    containers.clear();
}

// Hotbar, accessories, dragging and the tooltip.

void GameGui::updateHotbarSelection()
{
    const Player* player = Player::getCurrent();
    // Without a player the value is -1, which equals no slot index, so the slots all get the
    // normal frame.
    const int64_t selected = player ? player->getHotbarSlot() : -1;
    ax::SpriteFrameCache* frames = ax::SpriteFrameCache::getInstance();
    ax::SpriteFrame* normal = frames->findFrame("inventory-slot");
    ax::SpriteFrame* highlighted = frames->findFrame("inventory-slot-highlighted");
    const std::vector<ax::Sprite*>& slots = hotbar->getSlotSprites();
    for (size_t i = 0; i < slots.size(); ++i)
        if (ax::SpriteFrame* frame = int64_t(i) == selected ? highlighted : normal)
            slots[i]->setSpriteFrame(frame);
}

void GameGui::updateAccessorySlots()
{
    ItemContainer* accessories = getItemContainer(int32_t(InventoryContainer::Accessories));
    const Player* player = Player::getCurrent();
    if (!accessories || !player)
        return;
    // Slots are counted from 0, so with 3 usable of 8 the slots 0 to 2 are tinted and 3 to 7
    // faded.
    const int64_t usable = player->getAccessorySlotCount();
    for (int64_t slot = 0; slot < accessories->getCapacity(); ++slot) {
        if (slot >= usable) {
            accessories->setSlotFrame(slot, "inventory-slot-faded", ax::Color3B::WHITE);
            continue;
        }
        ItemSprite* held = accessories->itemAtSlot(slot, 0);
        ax::Color3B tint = ax::Color3B::WHITE;
        // Green marks an item that can be equipped as an accessory, red one that cannot; an empty
        // slot stays white.
        if (held && held->getItem())
            tint = held->getItem()->isEquippableAccessory() ? ax::Color3B(120, 255, 120) : ax::Color3B(255, 0, 0);
        accessories->setSlotFrame(slot, "inventory-slot", tint);
    }
    accessories->updateSlotFrames();
}

ItemContainer* GameGui::containerAtPoint(const ax::Vec2& point) const
{
    for (const auto& [id, container] : containers)
        if (containsShown(container, point))
            return container;
    return nullptr;
}

bool GameGui::onTouchBegan(ax::Touch* touch)
{
    const ax::Vec2 point = touch->getLocation();
    ItemContainer* container = containerAtPoint(point);
    if (!container)
        return false;
    ItemSprite* sprite = container->itemAtPoint(point);
    // An empty spot inside a container still claims the touch, so it does not go on to the world
    // behind.
    if (!sprite)
        return true;
    // Held across activate, which may change what else owns the sprite, because the scale is set
    // on it afterwards.
    sprite->retain();
    sprite->activate();
    if (container == hotbar) {
        // Computed from the base scale rather than the current one, so repeated touches do not add
        // up.
        sprite->setScale(sprite->getBaseScale() * 1.05f);
        playClick();
    }
    sprite->release();
    return true;
}

void GameGui::beginDrag(ItemSprite* sprite)
{
    // The sprite already being dragged is left alone; going on would send it back to its place
    // through endDrag first.
    if (!sprite || sprite == draggedSprite)
        return;
    endDrag();
    // This retain is the drag's own and must come before the sprite leaves its parent, whose
    // reference may be the last other one. endDrag or forgetDrag gives it back.
    sprite->retain();
    if (ax::Node* parent = sprite->getParent()) {
        // The world position is taken while the old parent is still there and converted into the
        // drag layer, so the sprite does not jump on the screen when lifted.
        const ax::Vec2 world = parent->convertToWorldSpace(sprite->getPosition());
        sprite->removeFromParentAndCleanup(false);
        sprite->setPosition(dragLayer->convertToNodeSpace(world));
    }
    dragLayer->addChild(sprite);
    draggedSprite = sprite;
}

// The dragged sprite is let go without going back to a container: the zone is left or the display goes.
void GameGui::forgetDrag()
{
    // Cleared even when no sprite is held, so the next touch starts as a tap. Unlike endDrag, this
    // never asks the item for its placement.
    dragging = false;
    if (!draggedSprite)
        return;
    ItemSprite* sprite = draggedSprite;
    draggedSprite = nullptr;
    if (sprite->getParent() == dragLayer)
        sprite->removeFromParentAndCleanup(false);
    sprite->release();
}

// The dragged sprite goes back to its item's place.
void GameGui::endDrag()
{
    if (!draggedSprite)
        return;
    ItemSprite* sprite = draggedSprite;
    draggedSprite = nullptr;
    // A sprite that has already been given another parent stays there; only one still in the drag
    // layer is removed.
    if (sprite->getParent() == dragLayer)
        sprite->removeFromParentAndCleanup(false);
    // Runs after any drop has set the item's container, so the placement follows the item's
    // present state, whether it moved or not.
    if (auto* held = dynamic_cast<InventoryItemSprite*>(sprite); held && held->getInventoryItem())
        held->getInventoryItem()->updatePlacement();
    sprite->release();
}

void GameGui::onTouchMoved(ax::Touch* touch)
{
    if (!draggedSprite)
        return;
    draggedSprite->setPosition(dragLayer->convertToNodeSpace(touch->getLocation()));
    // Set only here, with a sprite held, so a touch that never moved ends as a tap and not as a
    // drop.
    dragging = true;
}

void GameGui::onTouchEnded(ax::Touch* touch)
{
    if (!draggedSprite)
        return;
    auto* held = dynamic_cast<InventoryItemSprite*>(draggedSprite);
    InventoryItem* item = held ? held->getInventoryItem() : nullptr;
    // A moved touch drops the item at the point; an unmoved one on a hotbar item selects its slot.
    // Either way endDrag follows last, since dropDraggedItem still needs draggedSprite.
    if (dragging) {
        dragging = false;
        if (item && item->getContainer() != InventoryContainer::None && item->getContainer() != InventoryContainer::Equipment)
            dropDraggedItem(touch->getLocation());
    } else if (item && item->getContainer() == InventoryContainer::Hotbar) {
        if (Player* player = Player::getCurrent())
            player->selectHotbarSlot(item->getSlot());
    }
    endDrag();
}

void GameGui::dropDraggedItem(const ax::Vec2& point)
{
    // The plain cast depends on onTouchEnded, which calls this only after the dynamic cast has
    // given an item.
    auto* held = static_cast<InventoryItemSprite*>(draggedSprite);
    InventoryItem* item = held->getInventoryItem();
    ItemContainer* target = containerAtPoint(point);
    if (!target || !target->acceptsDrops())
        return;
    int32_t id = -1;
    // The drop needs the id rather than the pointer, so the map is searched backwards by
    // container.
    for (const auto& [key, container] : containers)
        if (container == target)
            id = key;
    // A drop from the inventory onto the inventory changes nothing; endDrag then returns the
    // sprite to its old place.
    if (id < 0 || (id == int32_t(InventoryContainer::Inventory) && item->getContainer() == InventoryContainer::Inventory))
        return;
    const int64_t slot = target->slotAtPoint(point);
    if (slot == -1)
        return;
    // The old place is noted before either item moves, because an occupant of the target slot is
    // sent there. Dragging from hotbar slot 2 onto an occupied slot 5 puts the occupant in 2 and
    // the dragged item in 5. Dropping on its own slot finds the same sprite and swaps nothing.
    const InventoryContainer from = item->getContainer();
    const int64_t fromSlot = item->getSlot();
    if (auto* occupant = dynamic_cast<InventoryItemSprite*>(target->itemAtSlot(slot, -1));
        occupant && occupant != held && occupant->getInventoryItem())
        occupant->getInventoryItem()->setContainer(from, fromSlot, 0);
    item->setContainer(InventoryContainer(id), slot, 0);
    // Called after both moves, so a swap is applied together.
    if (Player* player = Player::getCurrent())
        player->applyPendingInventoryChanges();
}

void GameGui::updateTooltip(const ax::Vec2& point)
{
    // While a drag is under way no item is looked up, so a tooltip that is showing gets hidden
    // instead of covering the drop.
    if (!dragging)
        if (ItemContainer* container = containerAtPoint(point))
            if (ItemSprite* sprite = container->itemAtPoint(point)) {
                showTooltip(sprite);
                return;
            }
    if (tooltipTarget)
        showTooltip(nullptr);
}

void GameGui::showTooltip(ItemSprite* sprite)
{
    if (!sprite) {
        if (tooltipTarget)
            tooltipTarget->release();
        tooltipTarget = nullptr;
        if (tooltip)
            tooltip->setVisible(false);
        return;
    }
    if (!tooltip)
        return;
    if (sprite == tooltipTarget) {
        // The content is kept for the same item; only a change of its world position since the
        // last placement moves the tooltip, and the zero size keeps its dimensions.
        if (sprite->getParent() && sprite->getParent()->convertToWorldSpace(sprite->getPosition()) != tooltipAnchor)
            placeTooltip(ax::Size());
        return;
    }
    // The new target is retained before the old one is released, and it must be set before
    // placeTooltip, which reads it.
    sprite->retain();
    if (tooltipTarget)
        tooltipTarget->release();
    tooltipTarget = sprite;
    ax::RetainedVector<ax::Node> lines;
    sprite->appendTooltipLines(lines);
    std::vector<ax::Node*> stack(lines.begin(), lines.end());
    // Lines are stacked upwards from y 0, so the order is reversed and the title, pushed last,
    // ends on top.
    std::reverse(stack.begin(), stack.end());
    const std::string title = sprite->getItem() ? GameGui::capServerText(sprite->getItem()->title) : std::string();
    MultiLabel* titleLabel = MultiLabel::create(kConsoleFont, title);
    if (titleLabel) {
        titleLabel->setScale(0.75f);
        titleLabel->setColor(ax::Color3B::BLACK);
        stack.push_back(titleLabel);
    }
    auto* content = ax::Node::create();
    content->setOpacityInheritedByChildren(true);
    float y = 0.0f;
    float width = 0.0f;
    for (size_t i = 0; i < stack.size(); ++i) {
        ax::Node* line = stack[i];
        line->setAnchorPoint(ax::Vec2(0.5f, 0.0f));
        line->setPosition(ax::Vec2(0.0f, y));
        content->addChild(line);
        width = std::max(width, ax_util::getScaledWidth(line));
        // The gap of 10 goes between lines but not above the last. Two lines of 20 and 30 sit at 0
        // and 30 and give a height of 60, which the margins below make 80.
        y += ax_util::getScaledHeight(line) + (i + 1 < stack.size() ? 10.0f : 0.0f);
    }
    if (ax::Node* previous = tooltip->getChildByName("content"))
        previous->removeFromParent();
    tooltip->addChildWithName(content, 1, "content");
    tooltip->layout();
    placeTooltip(ax::Size(width + 20.0f, y + 20.0f));
    // Placed after placeTooltip has set the panel's size, as the centre is taken from its width;
    // the 10 is the lower half of the 20 added to the height.
    content->setPosition(ax::Vec2(tooltip->getContentSize().width / 2.0f, 10.0f));
    tooltip->setVisible(true);
}

void GameGui::placeTooltip(const ax::Size& requested)
{
    if (!tooltipTarget || !tooltip || !tooltipTarget->getParent())
        return;
    const ax::Size size = requested.width > 0.0f || requested.height > 0.0f ? requested : tooltip->getContentSize();
    const ax::Vec2 p = tooltipTarget->getParent()->convertToWorldSpace(tooltipTarget->getPosition());
    tooltipAnchor = p;
    // The distance from the item's centre to the tooltip: half a slot plus 5, so 40 for a slot of
    // 70.
    const float c = 0.5f * slotSize + 5.0f;
    const Edges edges = visibleEdges();
    const float w = size.width;
    const float h = size.height;
    // The tip moves off the middle by as much as the centred panel would pass the right margin.
    // With w 280, p.x 900 and a right edge of 1000 the overhang is 45, and 45 / 200 + 0.5 gives
    // 0.725. Without overhang the maximum keeps 0.5, and a width of 80 or less skips the division
    // by zero or a negative number.
    float tip = w > 80.0f ? std::max(0.5f, (w / 2.0f + p.x - (edges.right - 5.0f)) / (w - 80.0f) + 0.5f) : 0.5f;
    int32_t side = 0;
    ax::Vec2 position;
    // Below the item is tried first, then above, and beside it when neither fits. With c 40, h 100
    // and a bottom edge of 0, an item at y 145 just fits below, while one at 144 needs the space
    // above.
    if (p.y - c - h >= edges.bottom + 5.0f) {
        side = 1;
        position = ax::Vec2(p.x, p.y - c);
    } else if (p.y + c + h < edges.top - 5.0f) {
        side = 3;
        position = ax::Vec2(p.x, p.y + c);
    } else {
        side = 2;
        position = ax::Vec2(p.x - c, p.y);
        // The shift was worked out for horizontal overhang, so beside the item the tip returns to
        // the middle.
        tip = 0.5f;
    }
    tooltip->setTip(side, tip);
    tooltip->setPosition(position);
    tooltip->setPanelSize(w, h, false);
    // Comes last, once the side, tip, position and size it depends on are set.
    tooltip->anchorToTip();
}

}
