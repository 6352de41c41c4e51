/*
 * Routes changes of an item's count or place through updatePlacement, which clears the container
 * when nothing is left, picks a place when there is none, then informs the player and the
 * interface. setContainer and setSlot write the place and raise the changed flag; notifyPlayer
 * runs only while that flag is up, and updatePlacement lowers it at the end. previousContainer
 * must be stored before container is overwritten, because notifyPlayer looks at both to decide
 * what to refresh. The server hears of a move through sendPlacement, called separately once the
 * new place is set.
 */
#include "world/InventoryItem.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "base/Director.h"
#include "base/events/EventDispatcher.h"
#include "base/scheduling/Scheduler.h"
#include "gui/GameGui.h"
#include "render/WorldRenderer.h"
#include "shell/TcpClient.h"
#include "base/GameEvents.h"
#include "world/Player.h"
#include "world/WorldZone.h"
#include "world/definitions/Item.h"

namespace kelvor {

namespace {

// Icons rise from above the player's feet.
constexpr float kPickupLift = 160.0f;

bool zoneIsActive()
{
    const WorldZone* zone = WorldZone::getCurrent();
    return zone && zone->getState() == WorldZone::ACTIVE;
}

// Null means the container has no letter in the move message, so sendPlacement stays silent for
// None, Crafting and Equipment.
const char* letterOf(InventoryContainer container)
{
    switch (container) {
    case InventoryContainer::Inventory:
        return "i";
    case InventoryContainer::Hotbar:
        return "h";
    case InventoryContainer::Accessories:
        return "a";
    default:
        return nullptr;
    }
}

bool isEquipment(InventoryContainer container)
{
    return container == InventoryContainer::Accessories || container == InventoryContainer::Equipment;
}

}

InventoryItem* InventoryItem::create(Item* item, int64_t quantity, InventoryContainer container, int64_t slot)
{
    auto* inventoryItem = new InventoryItem(item, quantity, container, slot);
    inventoryItem->autorelease();
    return inventoryItem;
}

InventoryItem::~InventoryItem()
{
    if (!pickupScheduler)
        return;
    pickupScheduler->unscheduleAllForTarget(this);
    pickupScheduler->release();
}

void InventoryItem::setQuantity(int64_t newQuantity)
{
    if (newQuantity == quantity)
        return;
    // The gain is worked out before quantity is overwritten: going from 3 to 8 shows 5, while a
    // loss shows nothing.
    if (newQuantity > quantity)
        showGain(newQuantity - quantity);
    quantity = newQuantity;
    updatePlacement();
    ax::Director::getInstance()->getEventDispatcher()->dispatchCustomEvent(GameEvents::inventoryDidChange, item);
}

void InventoryItem::showGain(int64_t gain)
{
    Player* player = Player::getCurrent();
    if (player && item->code != kSilentGainCode)
        player->showFloatingText(fmt::format("+{} {}", gain, item->title), ax::Color3B::WHITE, true, true);
    int64_t icons = std::min(gain, kMaxPickupIcons);
    if (icons == 1) {
        showPickup();
        return;
    }
    if (!pickupScheduler) {
        pickupScheduler = ax::Director::getInstance()->getScheduler();
        pickupScheduler->retain();
    }
    // The scheduler counts repeats after the first call, hence icons - 1: a gain of 4 passes 3 and
    // shows four icons, 0.075 seconds apart.
    pickupScheduler->scheduleSelector(static_cast<ax::SEL_SCHEDULE>(&InventoryItem::onPickupTimer), this,
        kPickupInterval, uint32_t(icons - 1), 0.0f, false);
}

void InventoryItem::onPickupTimer(float)
{
    showPickup();
}

void InventoryItem::showPickup()
{
    WorldRenderer* renderer = WorldRenderer::getCurrent();
    Player* player = Player::getCurrent();
    if (renderer && player)
        renderer->showItemPickup(item, player->getPosition() + ax::Vec2(0.0f, kPickupLift));
}

void InventoryItem::setContainer(InventoryContainer newContainer, int64_t newSlot, int64_t newTab)
{
    if (quantity <= 0)
        return;
    previousContainer = container;
    if (newContainer == container) {
        if (newSlot == slot && newTab == tab)
            return;
        // The inventory's order is the client's own.
        if (container == InventoryContainer::Inventory) {
            // The requested slot and tab are dropped here. The interface is still refreshed, but
            // the player is not notified unless an earlier change is pending.
            updatePlacement();
            return;
        }
    }
    container = newContainer;
    slot = newSlot;
    tab = newTab;
    changed = true;
    updatePlacement();
    sendPlacement();
}

void InventoryItem::setSlot(int64_t newSlot, int64_t newTab)
{
    if (newTab == -1)
        newTab = tab;
    if (newSlot == slot && newTab == tab)
        return;
    previousContainer = container;
    slot = newSlot;
    tab = newTab;
    changed = true;
    updatePlacement();
}

void InventoryItem::updatePlacement()
{
    if (quantity < 1) {
        // The slot and tab keep their old values; the None container alone makes the next gain
        // take the automatic branch below.
        previousContainer = container;
        container = InventoryContainer::None;
        changed = true;
    } else if (container == InventoryContainer::None || slot == -1) {
        previousContainer = container;
        if (GameGui* gui = GameGui::getCurrent())
            gui->placeInventoryItem(this);
        tab = 0;
        placeAutomatically();
        changed = true;
    }
    if (changed)
        notifyPlayer();
    if (GameGui* gui = GameGui::getCurrent())
        gui->placeInventoryItem(this);
    changed = false;
}

void InventoryItem::placeAutomatically()
{
    Player* player = Player::getCurrent();
    if (!zoneIsActive() || !player) {
        moveTo(InventoryContainer::Inventory, 0);
        return;
    }
    if (item->isEquippableAccessory()) {
        int64_t free = player->findFreeSlot(InventoryContainer::Accessories);
        // The free slot must also lie under the player's current slot count: with 6 slots, 5 is
        // accepted and 6 falls through to the hotbar.
        if (free != -1 && free < player->getAccessorySlotCount()) {
            moveTo(InventoryContainer::Accessories, free);
            sendPlacement();
            return;
        }
    }
    if (int64_t free = player->findFreeSlot(InventoryContainer::Hotbar); free != -1) {
        moveTo(InventoryContainer::Hotbar, free);
        sendPlacement();
        return;
    }
    // Slot 0 only marks the item as placed; the real position comes from the tab order, which the
    // immediate re-sort works out. No move is sent for this case.
    moveTo(InventoryContainer::Inventory, 0);
    player->scheduleInventoryResort(item, false);
}

void InventoryItem::moveTo(InventoryContainer newContainer, int64_t newSlot)
{
    container = newContainer;
    slot = newSlot;
}

void InventoryItem::notifyPlayer() const
{
    Player* player = Player::getCurrent();
    if (!player)
        return;
    // The held item changes in two cases: this item lands in the selected hotbar slot, or it was
    // the active item and may have left that slot.
    bool selected = container == InventoryContainer::Hotbar && slot == player->getHotbarSlot();
    if (selected || player->getActiveItem() == this)
        player->refreshActiveItem();
    // Both ends of the move count, so taking an accessory off updates the worn items just as
    // putting one on does. The work is deferred to applyPendingInventoryChanges.
    if (isEquipment(previousContainer) || isEquipment(container))
        player->updateAccessories(true);
    if (previousContainer == InventoryContainer::Inventory || container == InventoryContainer::Inventory)
        player->scheduleInventoryResort(item, true);
}

void InventoryItem::sendPlacement() const
{
    const char* letter = letterOf(container);
    if (!letter)
        return;
    // The tab is not part of the message: a move to hotbar slot 3 sends the item's code, "h" and
    // 3.
    ax::ValueVector message{ax::Value(int(item->code)), ax::Value(letter), ax::Value(int64_t(slot))};
    if (const WorldZone* zone = WorldZone::getCurrent())
        zone->send(kMoveMessage, std::move(message));
    else
        TcpClient::post(nullptr, kMoveMessage, message);
}

}
