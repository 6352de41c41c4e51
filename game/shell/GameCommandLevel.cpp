/*
 * Defines what this command does when run, which is nothing.
 */
#include "shell/GameCommandLevel.h"

namespace kelvor {

void GameCommandLevel::execute() {}

}
