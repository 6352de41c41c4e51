#include "shell/commands/GameCommandEntityPosition.h"

#include <cmath>

#include "base/Log.h"
#include "world/Entity.h"
#include "world/WorldZone.h"

namespace kelvor {

namespace {

constexpr float kBlockSize = 80.0f;

// In blocks. Creatures may fly or fall a little past the edges, so the zone's own size is allowed on every
// side; a non-finite or far position would break the physics body it moves.
bool nearZone(const WorldZone* zone, float x, float y)
{
    if (!std::isfinite(x) || !std::isfinite(y))
        return false;
    const float width = zone->getWidth() > 0 ? float(zone->getWidth()) : 1e6f;
    const float height = zone->getHeight() > 0 ? float(zone->getHeight()) : 1e6f;
    return x >= -width && x <= 2.0f * width && y >= -height && y <= 2.0f * height;
}

}

void GameCommandEntityPosition::execute()
{
    WorldZone* zone = WorldZone::getCurrent();
    if (!zone) {
        ax::logWarn("{}Warning - entity position arriving early\n");
        return;
    }
    for (const ax::Value& value : data) {
        const ax::ValueVector& entry = value.asValueVector();
        Entity* entity = zone->getEntity(entry[0].asInt(0));
        if (!entity)
            continue;
        // Hundredths of a block, y pointing down; all but avatars are centred on their block.
        const float blockX = entry[1].asFloat(0.0f) / 100.0f;
        const float blockY = entry[2].asFloat(0.0f) / 100.0f;
        if (!nearZone(zone, blockX, blockY)) {
            ax::logWarn("{}[GameCommandEntityPosition] Position ({}, {}) of entity {} outside the zone refused\n",
                        blockX, blockY, entity->getEntityId());
            continue;
        }
        float x = blockX * kBlockSize + (entity->isAvatar() ? 0.0f : kBlockSize / 2.0f);
        float y = -blockY * kBlockSize - kBlockSize / 2.0f;
        entity->spawnAt(ax::Vec2(x, y));
        entity->playAnimation(entry[8].asInt(0));
        if (!entity->isBlock())
            entity->setFlipped(int8_t(entry[5].asInt(0)) <= 0);
    }
}

}
