/*
 * Sets up the session from one message: the player's entity id and admin flag first, then the
 * game, the zone and last the player's settings. Unpacking is wrapped only to log its size and
 * duration.
 */
#include "shell/commands/GameCommandConfigure.h"

#include "base/Log.h"
#include "base/Utils.h"
#include "shell/GameManager.h"
#include "shell/MainMenu.h"
#include "world/Player.h"
#include "world/WorldZone.h"

namespace kelvor {

namespace {
constexpr const char* kInvalidZoneMessage = "The server sent a zone this client cannot show.";
}

void GameCommandConfigure::unpack(const uint8_t* payload, size_t length)
{
    ax::logInfo("{}Configuration packed size is {}\n", length);
    double start = ax::utils::getTimeInSeconds();
    GameCommand::unpack(payload, length);
    ax::logInfo("{}Configuration unpacking took {:.2f}s\n", ax::utils::getTimeInSeconds() - start);
}

void GameCommandConfigure::execute()
{
    GameManager* manager = GameManager::getInstance();
    Player* player = manager->getPlayer();
    player->setEntityId(data[0].asInt(0));
    ax::logInfo("{}Player's entity ID is {}\n", player->getEntityId());
    const ax::ValueMap& settings = data[1].asValueMap();
    player->readAdminFlag(settings);
    manager->configure(data[2].asValueMap());
    // The zone exists from here on: configure made it when it was the first.
    WorldZone* zone = manager->getZone();
    // The zone is fetched after the manager's configure, which may just have created it. If it
    // refuses its configuration, the player goes back to the menu with an error and the player's
    // settings are not applied.
    if (zone && !zone->configure(data[3].asValueMap())) {
        manager->backToMenu();
        manager->getMainMenu()->showError(kInvalidZoneMessage);
        return;
    }
    player->configure(settings);
}

}
