/*
 * Defines what this command does when run, which is nothing.
 */
#include "shell/GameCommandEntityPosition.h"

namespace kelvor {

void GameCommandEntityPosition::execute() {}

}
