#include "shell/commands/GameCommandPlayerInventory.h"

#include <charconv>

#include "base/Log.h"
#include "base/events/EventDispatcher.h"
#include "base/Director.h"
#include "world/GameConfig.h"
#include "world/GameEvents.h"
#include "world/InventoryItem.h"
#include "world/Player.h"
#include "world/WorldZone.h"

namespace kelvor {

namespace {

// Only the first letter counts.
uint8_t containerOf(std::string_view letter)
{
    switch (letter.empty() ? '\0' : letter.front()) {
    case 'i':
        return uint8_t(InventoryContainer::Inventory);
    case 'h':
        return uint8_t(InventoryContainer::Hotbar);
    case 'a':
        return uint8_t(InventoryContainer::Accessories);
    case 'z':
        return uint8_t(InventoryContainer::Z);
    default:
        return uint8_t(InventoryContainer::None);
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
        player->setInventoryItem(item, held[0].asInt(0), containerOf(held[1].asStringView()), held[2].asInt(0));
    }
    WorldZone* zone = WorldZone::getCurrent();
    // While loading nothing else announces the new inventory.
    if (!zone || zone->getState() != WorldZone::ACTIVE) {
        player->updateAccessories(false);
        ax::Director::getInstance()->getEventDispatcher()->dispatchCustomEvent(GameEvents::inventoryDidChange);
    }
    player->clearInventory();
}

}
