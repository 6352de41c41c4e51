#include "shell/commands/GameCommandAchievement.h"

#include "world/Player.h"

namespace kelvor {

void GameCommandAchievement::execute()
{
    Player* player = Player::getCurrent();
    if (!player)
        return;
    for (const ax::Value& entry : data) {
        const ax::ValueVector& achievement = entry.asValueVector();
        player->addAchievement(achievement[0].asString(), achievement[1].asInt(0));
    }
}

}
