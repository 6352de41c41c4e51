#include "shell/commands/GameCommandBlockMeta.h"

#include "base/Log.h"
#include "base/ValueHelpers.h"
#include "world/GameConfig.h"
#include "world/WorldZone.h"

namespace kelvor {

void GameCommandBlockMeta::execute()
{
    WorldZone* zone = WorldZone::getCurrent();
    if (!zone) {
        ax::logWarn("{}[GameCommandBlockMeta] Meta data arriving before the zone is dropped\n");
        return;
    }
    GameConfig* config = GameConfig::getCurrent();
    static const ax::ValueMap noMeta;
    for (const ax::Value& value : data) {
        const ax::ValueVector& entry = value.asValueVector();
        const ax::ValueMap& meta = entry[2].getType() == ax::Value::Type::MAP ? entry[2].asValueMap() : noMeta;
        int32_t code = ax_util::getInt(meta, "i", -1);
        // No item, or one the configuration does not know, clears the block's meta data.
        Item* item = code == -1 || !config ? nullptr : config->getItem(uint16_t(code));
        zone->setMetaBlock(entry[0].asInt(0), entry[1].asInt(0), item, meta);
    }
}

}
