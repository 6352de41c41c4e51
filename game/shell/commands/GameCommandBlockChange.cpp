/*
 * Applies item and mod changes to single layers of the zone's blocks, a time slice at a time
 * through the base class. An entry holds x, y, layer, author, item and mod, where a nil item or
 * mod means that part stays as it is.
 */
#include "shell/commands/GameCommandBlockChange.h"

#include "base/Log.h"
#include "base/ServerInteger.h"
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

bool isOwnChange(const ax::Value& author)
{
    const Player* player = Player::getCurrent();
    // A nil author is never the player, and an id that cannot be read compares unequal, so such
    // changes are applied.
    return !isNil(author) && player && ServerInteger::readAs<int32_t>(author) == player->getEntityId();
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
    if (isOwnChange(entry[3]))
        return;
    const auto wireLayer = ServerInteger::read(entry[2], 0, kWireLayers - 1);
    if (!wireLayer) {
        ax::logWarn("{}[GameCommandBlockChange] Skipping a change of layer {}\n", ax::clipForLog(entry[2].asString()));
        return;
    }
    const auto x = ServerInteger::readAs<int32_t>(entry[0]);
    const auto y = ServerInteger::readAs<int32_t>(entry[1]);
    // An unreadable coordinate is treated like a missing block: the change is dropped without a
    // log line.
    BaseBlock* block = x && y ? zone->getBlock(*x, *y, false) : nullptr;
    if (!block)
        return;
    const bool hasItem = !isNil(entry[4]);
    const bool hasMod = !isNil(entry[5]);
    const auto code = ServerInteger::readAs<uint16_t>(entry[4]);
    const auto mod = ServerInteger::readAs<uint8_t>(entry[5]);
    // Nil also reads as no value, so the flags tell an absent part from a bad one. One bad part
    // drops the whole change, leaving no half-applied block.
    if ((hasItem && !code) || (hasMod && !mod)) {
        ax::logWarn("{}[GameCommandBlockChange] Skipping a change at {}x{} to an item or mod out of range\n", *x, *y);
        return;
    }
    // Layers count from 0 on the wire and from 1 here, so wire layer 3 becomes BlockLayer 4.
    auto layer = BlockLayer(*wireLayer + 1);
    if (hasItem && hasMod)
        block->setItemAndMod(layer, *code, *mod);
    else if (hasItem)
        block->setItem(layer, *code);
    else if (hasMod)
        block->setMod(layer, *mod);
}

}
