/*
 * Defines what this command does when run, which is nothing.
 */
#include "shell/GameCommandZoneSearch.h"

namespace kelvor {

void GameCommandZoneSearch::execute() {}

}
