/*
 * Defines what this command does when run, which is nothing.
 */
#include "shell/GameCommandPlayerPosition.h"

namespace kelvor {

void GameCommandPlayerPosition::execute() {}

}
