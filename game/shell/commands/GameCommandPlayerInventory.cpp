#include "shell/commands/GameCommandPlayerInventory.h"

#include <charconv>
#include <climits>
#include <cstdint>

#include "base/Log.h"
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

bool isInteger(const ax::Value& value)
{
    switch (value.getType()) {
    case ax::Value::Type::INTEGER:
    case ax::Value::Type::UNSIGNED:
    case ax::Value::Type::INT64:
    case ax::Value::Type::UINT64:
        return true;
    default:
        return false;
    }
}

// The whole key must be a decimal number.
bool readCode(std::string_view key, int64_t& code)
{
    const char* end = key.data() + key.size();
    auto [last, error] = std::from_chars(key.data(), end, code);
    return error == std::errc() && last == end;
}

}

void GameCommandPlayerInventory::execute()
{
    Player* player = Player::getCurrent();
    GameConfig* config = GameConfig::getCurrent();
    if (!player)
        return;
    for (const auto& [key, value] : data[0].asValueMap()) {
        int64_t code = 0;
        Item* item = readCode(key, code) && config ? config->getItem(uint16_t(code)) : nullptr;
        if (!item) {
            ax::logWarn("{}[GameCommandPlayerInventory] Unknown item code: {}\n", ax::clipForLog(key));
            continue;
        }
        const ax::ValueVector& held = value.asValueVector();
        if (value.getType() != ax::Value::Type::VECTOR || held.size() != 3) {
            ax::logWarn("{}[GameCommandPlayerInventory] Item {} is not [count, container, slot]\n", code);
            continue;
        }
        int64_t quantity = isInteger(held[0]) ? held[0].asInt64(-1) : -1;
        int64_t slot = isInteger(held[2]) ? held[2].asInt64(-2) : -2;
        if (quantity < 0 || quantity > kMaxQuantity || slot < -1 || slot > kMaxSlot) {
            ax::logWarn("{}[GameCommandPlayerInventory] Item {} has a quantity or slot out of range\n", code);
            continue;
        }
        player->setInventoryItem(item, quantity, containerOf(held[1].asStringView()), slot);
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
