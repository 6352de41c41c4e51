#pragma once

// One item the player holds: its definition, how many, and where (container and slot). Definitions are
// owned by the game configuration and held here unretained.

#include <cstdint>

#include "base/Object.h"

namespace kelvor {

class Item;

// The container ids of the inventory.
enum class InventoryContainer : uint8_t { None = 0, Crafting = 1, Inventory = 2, Hotbar = 3, Accessories = 4, Z = 5 };

class InventoryItem : public ax::Object {
public:
    static InventoryItem* create(Item* item);

    Item* getItem() const { return item; }
    int32_t getCount() const { return count; }
    uint8_t getContainer() const { return container; }
    int32_t getSlot() const { return slot; }
    void set(int32_t newCount, uint8_t newContainer, int32_t newSlot);

private:
    explicit InventoryItem(Item* item) : item(item) {}

    Item* item;
    int32_t count = 0;
    uint8_t container = 0;
    int32_t slot = 0;
};

}
