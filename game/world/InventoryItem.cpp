#include "world/InventoryItem.h"

namespace kelvor {

InventoryItem* InventoryItem::create(Item* item)
{
    auto* inventoryItem = new InventoryItem(item);
    inventoryItem->autorelease();
    return inventoryItem;
}

void InventoryItem::set(int32_t newCount, uint8_t newContainer, int32_t newSlot)
{
    count = newCount;
    container = newContainer;
    slot = newSlot;
}

}
