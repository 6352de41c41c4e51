/*
 * Forwards data[0] unchanged to the game manager under the type number read from data[1]; a type
 * that does not fit uint32_t is logged and dropped.
 */
#include "shell/commands/GameCommandNotification.h"

#include "base/Log.h"
#include "base/ServerInteger.h"
#include "shell/GameManager.h"

namespace kelvor {

void GameCommandNotification::execute()
{
    const auto type = ServerInteger::readAs<uint32_t>(data[1]);
    if (!type) {
        ax::logWarn("{}[GameCommandNotification] Notification type {} is out of range\n", ax::clipForLog(data[1].asString()));
        return;
    }
    GameManager::getInstance()->notify(*type, data[0]);
}

}
