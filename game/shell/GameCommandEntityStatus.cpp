/*
 * Defines what this command does when run, which is nothing.
 */
#include "shell/GameCommandEntityStatus.h"

namespace kelvor {

void GameCommandEntityStatus::execute() {}

}
