/*
 * Defines what this command does when run, which is nothing.
 */
#include "shell/GameCommandZoneExplored.h"

namespace kelvor {

void GameCommandZoneExplored::execute() {}

}
