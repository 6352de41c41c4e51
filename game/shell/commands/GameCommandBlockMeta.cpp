/*
 * Sets the meta data of the blocks named in the message, looking up the item from the map's "i"
 * key in the game configuration. Entries without a usable item still reach the zone, with a null
 * item, because that is how meta data is cleared.
 */
#include "shell/commands/GameCommandBlockMeta.h"

#include "base/Log.h"
#include "base/ServerInteger.h"
#include "world/GameConfig.h"
#include "world/WorldZone.h"

namespace kelvor {

namespace {

constexpr int64_t kNoItem = -1;

// No "i", -1, a code past 16 bits or one that is no integer all name no item.
Item* itemOf(const ax::ValueMap& meta)
{
    const auto found = meta.find("i");
    if (found == meta.end())
        return nullptr;
    // Accepts -1 to 65535: -1 passes quietly as no item, while 70000 gives no value and is logged.
    const auto code = ServerInteger::read(found->second, kNoItem, UINT16_MAX);
    if (!code) {
        ax::logWarn("{}[GameCommandBlockMeta] Item code {} is no item; the cell's meta data is cleared\n",
            ax::clipForLog(found->second.asString()));
        return nullptr;
    }
    GameConfig* config = GameConfig::getCurrent();
    // The test for -1 has to precede the cast, which would turn it into the valid code 65535.
    return *code == kNoItem || !config ? nullptr : config->getItem(uint16_t(*code));
}

}

void GameCommandBlockMeta::execute()
{
    WorldZone* zone = WorldZone::getCurrent();
    if (!zone) {
        ax::logWarn("{}[GameCommandBlockMeta] Meta data arriving before the zone is dropped\n");
        return;
    }
    // Stands in for a missing map; it has no "i", so itemOf returns null for it. Being static, it
    // outlives the references bound to it.
    static const ax::ValueMap noMeta;
    for (const ax::Value& value : data) {
        const ax::ValueVector& entry = value.asValueVector();
        const auto x = ServerInteger::readAs<int32_t>(entry[0]);
        const auto y = ServerInteger::readAs<int32_t>(entry[1]);
        if (!x || !y) {
            ax::logWarn("{}[GameCommandBlockMeta] Skipping meta data at {}x{}, outside every zone\n",
                ax::clipForLog(entry[0].asString()), ax::clipForLog(entry[1].asString()));
            continue;
        }
        const ax::ValueMap& meta = entry[2].getType() == ax::Value::Type::MAP ? entry[2].asValueMap() : noMeta;
        // No item, or one the configuration does not know, clears the block's meta data.
        zone->setMetaBlock(*x, *y, itemOf(meta), meta);
    }
}

}
