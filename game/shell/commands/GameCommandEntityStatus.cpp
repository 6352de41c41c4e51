#include "shell/commands/GameCommandEntityStatus.h"

#include <algorithm>
#include <optional>

#include "base/Log.h"
#include "base/ServerInteger.h"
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
        const std::optional<int32_t> id = ServerInteger::readAs<int32_t>(entry[0]);
        // A missing kind is a player's.
        const std::optional<int32_t> code =
            entry[1].getType() == ax::Value::Type::NONE ? std::optional<int32_t>(0) : ServerInteger::readAs<int32_t>(entry[1]);
        const std::optional<uint8_t> status = ServerInteger::readAs<uint8_t>(entry[3]);
        if (!id || !code || !status) {
            ax::logWarn("{}[EntityStatus] Entry {} refused: its id, kind or status is out of range\n", i);
            continue;
        }
        // The local player is not one of the zone's entities; the entries after it still apply.
        if (player && *id == player->getEntityId())
            continue;
        const ax::ValueMap& details = entry[4].getType() == ax::Value::Type::MAP ? entry[4].asValueMap() : noDetails;
        if (*status == kPresent) {
            std::string name = entry[2].getType() == ax::Value::Type::STRING ? entry[2].asString() : std::string();
            zone->addEntity(*id, *code, name, details);
        } else if (*status == kGone) {
            zone->removeEntity(*id, ax_util::getString(details, "!", "") == "v");
        }
    }
}

}
