#include "shell/commands/GameCommandNotification.h"

#include "shell/GameManager.h"

namespace kelvor {

void GameCommandNotification::execute()
{
    GameManager::getInstance()->notify(data[1].asUnsigned(0), data[0]);
}

}
