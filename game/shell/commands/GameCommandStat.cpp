/*
 * Applies the pairs named "freeze" or "breath" to the current player; other names are passed over
 * silently, and without a player the message has no effect.
 */
#include "shell/commands/GameCommandStat.h"

#include "world/Player.h"

namespace kelvor {

void GameCommandStat::execute()
{
    Player* player = Player::getCurrent();
    if (!player)
        return;
    for (const ax::Value& entry : data) {
        const ax::ValueVector& stat = entry.asValueVector();
        std::string_view name = stat[0].asStringView();
        if (name == "freeze")
            player->setFreeze(stat[1].asFloat(0.0f));
        else if (name == "breath")
            player->setBreath(stat[1].asFloat(0.0f));
    }
}

}
