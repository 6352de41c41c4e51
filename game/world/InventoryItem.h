#pragma once

// One item the player holds: its definition, how many, and where it sits (container, slot and inventory
// tab). It keeps its placement valid, places new items automatically, tells the server about moves
// (message 14), shows the pickup feedback and posts "inventoryDidChange" on every change of quantity.
// Definitions are owned by the game configuration and held here unretained. Uses the current player,
// zone, world renderer and heads-up display.
// Reaches up, as the design crosses: to the heads-up display and the world renderer for feedback, and
// through the link to the server.

#include <cstdint>

#include "base/Object.h"

namespace ax {
class Scheduler;
}

namespace kelvor {

class Item;

// The container ids of the inventory; 1 exists only in the interface, 5 is set only by the server.
enum class InventoryContainer : int32_t { None = 0, Crafting = 1, Inventory = 2, Hotbar = 3, Accessories = 4,
    Equipment = 5 };

class InventoryItem : public ax::Object {
public:
    static constexpr uint8_t kMoveMessage = 14;
    static constexpr float kPickupInterval = 0.075f;
    static constexpr int64_t kMaxPickupIcons = 10;
    // The crowns' gain shows no text.
    static constexpr uint16_t kSilentGainCode = 512;

    // Not placed yet: nothing runs until the first change.
    static InventoryItem* create(Item* item, int64_t quantity, InventoryContainer container, int64_t slot);

    // Pickup icons still scheduled would call back into a freed item.
    ~InventoryItem() override;

    Item* getItem() const { return item; }
    int64_t getQuantity() const { return quantity; }
    InventoryContainer getContainer() const { return container; }
    int64_t getSlot() const { return slot; }
    int64_t getTab() const { return tab; }
    InventoryContainer getPreviousContainer() const { return previousContainer; }

    // A gain shows "+{} {}" and up to ten pickup icons; every change re-places and posts the event.
    void setQuantity(int64_t newQuantity);
    // A move asked for by the server data or the user; reported unless it stays inside the inventory.
    void setContainer(InventoryContainer newContainer, int64_t newSlot, int64_t newTab);
    // The client's own sorting inside the container; a tab of -1 keeps the tab. Reports nothing.
    void setSlot(int64_t newSlot, int64_t newTab = -1);
    void updatePlacement();
    // Message 14 for the inventory, hotbar and accessories only.
    void sendPlacement() const;
    void showPickup();

private:
    InventoryItem(Item* item, int64_t quantity, InventoryContainer container, int64_t slot)
        : item(item), quantity(quantity), container(container), slot(slot)
    {
    }

    void showGain(int64_t gain);
    void onPickupTimer(float dt);
    void placeAutomatically();
    void moveTo(InventoryContainer newContainer, int64_t newSlot);
    void notifyPlayer() const;

    Item* item;
    int64_t quantity;
    InventoryContainer container;
    // -1: not placed.
    int64_t slot;
    // The item's inventory tab; 0 on the hotbar and among the accessories.
    int64_t tab = 0;
    InventoryContainer previousContainer = InventoryContainer::None;
    // The placement changed and was not processed yet.
    bool changed = true;
    // Retained while pickup icons may be scheduled on it.
    ax::Scheduler* pickupScheduler = nullptr;
};

}
