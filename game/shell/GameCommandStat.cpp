/*
 * Defines what this command does when run, which is nothing.
 */
#include "shell/GameCommandStat.h"

namespace kelvor {

void GameCommandStat::execute() {}

}
