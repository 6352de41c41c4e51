/*
 * Passes maps of changed details to the entities they name, including the local player's avatar.
 * Without a zone the whole message is dropped.
 */
#include "shell/commands/GameCommandEntityChange.h"

#include "base/Log.h"
#include "world/EntityAnimatedAvatar.h"
#include "world/Player.h"
#include "world/WorldZone.h"

namespace kelvor {

void GameCommandEntityChange::execute()
{
    WorldZone* zone = WorldZone::getCurrent();
    if (!zone) {
        ax::logWarn("{}Warning - entity change arriving early\n");
        return;
    }
    Player* player = Player::getCurrent();
    for (const ax::Value& value : data) {
        const ax::ValueVector& entry = value.asValueVector();
        int32_t id = entry[0].asInt(0);
        Entity* entity = zone->getEntity(id);
        // The local player's avatar is not one of the zone's entities.
        if (!entity && player && id == player->getEntityId())
            entity = player->getAvatar();
        // An id that matches neither a zone entity nor the player is skipped silently, and so is
        // the player's own id while there is no avatar.
        if (entity)
            entity->applyDetails(entry[1].asValueMap());
    }
}

}
