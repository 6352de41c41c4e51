/*
 * Walks a map from item code to [count, container, slot] and hands each valid entry to the current
 * player. A bad entry is logged and skipped without stopping the rest, so one message can apply in
 * part. Pending changes are applied once, after the loop, however many entries were accepted.
 */
#include "shell/commands/GameCommandPlayerInventory.h"

#include <climits>
#include <cstdint>

#include "base/Log.h"
#include "base/ServerInteger.h"
#include "base/events/EventDispatcher.h"
#include "base/Director.h"
#include "world/GameConfig.h"
#include "base/GameEvents.h"
#include "world/InventoryItem.h"
#include "world/Player.h"
#include "world/WorldZone.h"

namespace kelvor {

namespace {

// Bounds what the server can make the interface lay out.
constexpr int64_t kMaxQuantity = INT32_MAX;
constexpr int64_t kMaxSlot = 9999;

// Only the first letter counts.
InventoryContainer containerOf(std::string_view letter)
{
    // An empty text takes the '\0' path to None, because front() on an empty view is undefined.
    switch (letter.empty() ? '\0' : letter.front()) {
    case 'i':
        return InventoryContainer::Inventory;
    case 'h':
        return InventoryContainer::Hotbar;
    case 'a':
        return InventoryContainer::Accessories;
    case 'z':
        return InventoryContainer::Equipment;
    default:
        return InventoryContainer::None;
    }
}

}

void GameCommandPlayerInventory::execute()
{
    Player* player = Player::getCurrent();
    GameConfig* config = GameConfig::getCurrent();
    if (!player)
        return;
    for (const auto& [key, value] : data[0].asValueMap()) {
        // The whole key must be a decimal item code.
        const auto code = ServerInteger::parse(key, 0, UINT16_MAX);
        // Without a config every code resolves to null and is logged as unknown. The cast cannot
        // truncate, since parse was bounded by UINT16_MAX.
        Item* item = code && config ? config->getItem(uint16_t(*code)) : nullptr;
        if (!item) {
            ax::logWarn("{}[GameCommandPlayerInventory] Unknown item code: {}\n", ax::clipForLog(key));
            continue;
        }
        const ax::ValueVector& held = value.asValueVector();
        if (value.getType() != ax::Value::Type::VECTOR || held.size() != 3) {
            ax::logWarn("{}[GameCommandPlayerInventory] Item {} is not [count, container, slot]\n", *code);
            continue;
        }
        const auto quantity = ServerInteger::read(held[0], 0, kMaxQuantity);
        // A slot may be -1 but a quantity may not be negative: [5, "h", -1] passes, while [-1,
        // "h", 0] is skipped.
        const auto slot = ServerInteger::read(held[2], -1, kMaxSlot);
        if (!quantity || !slot) {
            ax::logWarn("{}[GameCommandPlayerInventory] Item {} has a quantity or slot out of range\n", *code);
            continue;
        }
        // An unrecognised container letter does not refuse the entry; the item is set with
        // InventoryContainer::None.
        player->setInventoryItem(item, *quantity, containerOf(held[1].asStringView()), *slot);
    }
    WorldZone* zone = WorldZone::getCurrent();
    // While loading nothing else announces the new inventory.
    if (!zone || zone->getState() != WorldZone::ACTIVE) {
        player->updateAccessories(false);
        ax::Director::getInstance()->getEventDispatcher()->dispatchCustomEvent(GameEvents::inventoryDidChange);
    }
    player->applyPendingInventoryChanges();
}

}
