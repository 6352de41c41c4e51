/*
 * Defines what this command does when run, which is nothing.
 */
#include "shell/GameCommandZoneStatus.h"

namespace kelvor {

void GameCommandZoneStatus::execute() {}

}
