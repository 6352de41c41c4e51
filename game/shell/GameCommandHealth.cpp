/*
 * Defines what this command does when run, which is nothing.
 */
#include "shell/GameCommandHealth.h"

namespace kelvor {

void GameCommandHealth::execute() {}

}
