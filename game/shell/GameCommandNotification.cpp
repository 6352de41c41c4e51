/*
 * Defines what this command does when run, which is nothing.
 */
#include "shell/GameCommandNotification.h"

namespace kelvor {

void GameCommandNotification::execute() {}

}
