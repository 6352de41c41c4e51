#include "shell/commands/GameCommandEntityStatus.h"

#include <algorithm>

#include "base/Log.h"
#include "base/ValueHelpers.h"
#include "world/Player.h"
#include "world/WorldZone.h"

namespace kelvor {

namespace {
constexpr uint8_t kPresent = 1;
constexpr uint8_t kGone = 0;
// One message takes at most this many entries; a flood of arrivals in one frame is cut here.
constexpr size_t kMaxEntries = 512;
}

void GameCommandEntityStatus::execute()
{
    WorldZone* zone = WorldZone::getCurrent();
    if (!zone) {
        ax::logWarn("{}Warning - entity status arriving early\n");
        return;
    }
    const Player* player = Player::getCurrent();
    static const ax::ValueMap noDetails;
    if (data.size() > kMaxEntries)
        ax::logWarn("{}[EntityStatus] {} entries in one message; the first {} are taken\n", data.size(), kMaxEntries);
    const size_t taken = std::min(data.size(), kMaxEntries);
    for (size_t i = 0; i < taken; ++i) {
        const ax::ValueVector& entry = data[i].asValueVector();
        int32_t id = entry[0].asInt(0);
        // The local player is not one of the zone's entities; the entries after it still apply.
        if (player && id == player->getEntityId())
            continue;
        const ax::ValueMap& details = entry[4].getType() == ax::Value::Type::MAP ? entry[4].asValueMap() : noDetails;
        auto status = uint8_t(entry[3].asInt(0));
        if (status == kPresent) {
            std::string name = entry[2].getType() == ax::Value::Type::STRING ? entry[2].asString() : std::string();
            zone->addEntity(id, entry[1].asInt(0), name, details);
        } else if (status == kGone) {
            zone->removeEntity(id, ax_util::getString(details, "!", "") == "v");
        }
    }
}

}
