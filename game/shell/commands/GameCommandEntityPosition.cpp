#include "shell/commands/GameCommandEntityPosition.h"

#include "base/Log.h"
#include "world/Entity.h"
#include "world/WorldZone.h"

namespace kelvor {

namespace {
constexpr float kBlockSize = 80.0f;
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
        float x = entry[1].asFloat(0.0f) / 100.0f * kBlockSize + (entity->isAvatar() ? 0.0f : kBlockSize / 2.0f);
        float y = -entry[2].asFloat(0.0f) / 100.0f * kBlockSize - kBlockSize / 2.0f;
        entity->spawnAt(ax::Vec2(x, y));
        entity->playAnimation(entry[8].asInt(0));
        if (!entity->isBlock())
            entity->setFlipped(int8_t(entry[5].asInt(0)) <= 0);
    }
}

}
