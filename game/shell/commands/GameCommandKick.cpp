/*
 * Hands the server's text and flag to the game manager's kick handling.
 */
#include "shell/commands/GameCommandKick.h"

#include "shell/GameManager.h"

namespace kelvor {

void GameCommandKick::execute()
{
    GameManager::getInstance()->onKick(data[0].asString(), data[1].asBool(false));
}

}
