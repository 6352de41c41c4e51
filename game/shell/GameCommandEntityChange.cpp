/*
 * Defines what this command does when run, which is nothing.
 */
#include "shell/GameCommandEntityChange.h"

namespace kelvor {

void GameCommandEntityChange::execute() {}

}
