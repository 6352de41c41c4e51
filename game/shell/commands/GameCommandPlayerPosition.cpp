#include "shell/commands/GameCommandPlayerPosition.h"

#include <cmath>

#include "base/Log.h"
#include "render/WorldRenderer.h"
#include "world/Player.h"
#include "world/WorldZone.h"

namespace kelvor {

namespace {

constexpr float kBlockSize = 80.0f;

// Any finite block while no zone geometry is known.
bool inZone(const WorldZone* zone, float x, float y)
{
    if (!std::isfinite(x) || !std::isfinite(y))
        return false;
    if (!zone || zone->getWidth() <= 0 || zone->getHeight() <= 0)
        return std::fabs(x) < 1e6f && std::fabs(y) < 1e6f;
    return x >= 0.0f && y >= 0.0f && x < float(zone->getWidth()) && y < float(zone->getHeight());
}

}

void GameCommandPlayerPosition::execute()
{
    Player* player = Player::getCurrent();
    if (!player)
        return;
    const float x = data[0].asFloat(0.0f);
    const float y = data[1].asFloat(0.0f);
    WorldZone* zone = WorldZone::getCurrent();
    if (!inZone(zone, x, y)) {
        ax::logWarn("{}[GameCommandPlayerPosition] Position ({}, {}) outside the zone refused\n", x, y);
        return;
    }
    // The centre of the block; the world's y axis points up.
    player->setPosition(ax::Vec2((x + 0.5f) * kBlockSize, (y + 0.5f) * -kBlockSize));
    if (WorldRenderer* renderer = zone ? zone->getWorldRenderer() : nullptr)
        renderer->updateCamera(1.0f);
    // The server's placement ends a respawn.
    if (player->getRespawnRequestedAt() > 0.0)
        player->setRespawnRequestedAt(0.0);
}

}
