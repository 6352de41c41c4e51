/*
 * Credits the current player with the achievements listed in the message, and does nothing when
 * there is no player. Entries are independent of one another.
 */
#include "shell/commands/GameCommandAchievement.h"

#include "base/Log.h"
#include "base/ServerInteger.h"
#include "world/Player.h"

namespace kelvor {

void GameCommandAchievement::execute()
{
    Player* player = Player::getCurrent();
    if (!player)
        return;
    for (const ax::Value& entry : data) {
        const ax::ValueVector& achievement = entry.asValueVector();
        const auto points = ServerInteger::readAs<int32_t>(achievement[1]);
        // Points that do not fit 32 bits cost only this entry; the loop goes on with the next.
        if (!points) {
            ax::logWarn("{}[GameCommandAchievement] Achievement {} has points out of range: {}\n",
                ax::clipForLog(achievement[0].asString()), ax::clipForLog(achievement[1].asString()));
            continue;
        }
        player->addAchievement(achievement[0].asString(), *points);
    }
}

}
