/*
 * Takes over the health sent by the server and, when it dropped in an active zone, flashes the
 * avatar and plays a hurt sound.
 */
#include "shell/commands/GameCommandHealth.h"

#include "world/EntityAnimatedAvatar.h"
#include "world/Player.h"
#include "world/WorldZone.h"

namespace kelvor {

namespace {
constexpr int32_t kPiercingDamage = 3;
}

void GameCommandHealth::execute()
{
    Player* player = Player::getCurrent();
    if (!player)
        return;
    float health = data[0].asFloat(0.0f);
    float old = player->getHealth();
    WorldZone* zone = WorldZone::getCurrent();
    // No hurt reaction while the zone loads.
    if (health < old && zone && zone->getState() == WorldZone::ACTIVE) {
        if (EntityAnimatedHuman* avatar = player->getAvatar())
            avatar->flashDamage(kPiercingDamage);
        // The flag is true for a loss of at least one point: 5 to 4 passes true, 5 to 4.5 false.
        player->playHurtSound(old - health >= 1.0f);
    }
    player->setHealth(health);
}

}
