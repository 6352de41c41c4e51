#include "shell/commands/GameCommandBlockChange.h"

#include "base/Log.h"
#include "world/BaseBlock.h"
#include "world/Player.h"
#include "world/WorldZone.h"

namespace kelvor {

namespace {

constexpr int64_t kWireLayers = 4;

bool isNil(const ax::Value& value)
{
    return value.getType() == ax::Value::Type::NONE;
}

}

void GameCommandBlockChange::execute()
{
    applyInSlice("GameCommandBlockChange", [](WorldZone* zone, const ax::Value& entry) {
        applyEntry(zone, entry.asValueVector());
    });
}

void GameCommandBlockChange::applyEntry(WorldZone* zone, const ax::ValueVector& entry)
{
    // The player's own changes were applied when made.
    const Player* player = Player::getCurrent();
    if (!isNil(entry[3]) && player && entry[3].asInt(0) == player->getEntityId())
        return;
    int64_t wireLayer = entry[2].asInt64(0);
    if (wireLayer < 0 || wireLayer >= kWireLayers) {
        ax::logWarn("{}[GameCommandBlockChange] Skipping a change of layer {}\n", wireLayer);
        return;
    }
    auto layer = BlockLayer(wireLayer + 1);
    BaseBlock* block = zone->getBlock(entry[0].asInt(0), entry[1].asInt(0), false);
    if (!block)
        return;
    const bool hasItem = !isNil(entry[4]);
    const bool hasMod = !isNil(entry[5]);
    if (hasItem && hasMod)
        block->setItemAndMod(layer, uint16_t(entry[4].asUnsigned(0)), uint8_t(entry[5].asUnsigned(0)));
    else if (hasItem)
        block->setItem(layer, uint16_t(entry[4].asUnsigned(0)));
    else if (hasMod)
        block->setMod(layer, entry[5].asByte(0));
}

}
