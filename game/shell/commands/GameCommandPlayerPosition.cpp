#include "shell/commands/GameCommandPlayerPosition.h"

#include "render/WorldRenderer.h"
#include "world/Player.h"
#include "world/WorldZone.h"

namespace kelvor {

namespace {
constexpr float kBlockSize = 80.0f;
}

void GameCommandPlayerPosition::execute()
{
    Player* player = Player::getCurrent();
    if (!player)
        return;
    // The centre of the block; the world's y axis points up.
    player->setPosition(ax::Vec2((data[0].asFloat(0.0f) + 0.5f) * kBlockSize, (data[1].asFloat(0.0f) + 0.5f) * -kBlockSize));
    WorldZone* zone = WorldZone::getCurrent();
    if (WorldRenderer* renderer = zone ? zone->getWorldRenderer() : nullptr)
        renderer->updateCamera(1.0f);
    // The server's placement ends a respawn.
    if (player->getRespawnRequestedAt() > 0.0)
        player->setRespawnRequestedAt(0.0);
}

}
