/*
 * Defines what this command does when run, which is nothing.
 */
#include "shell/GameCommandKick.h"

namespace kelvor {

void GameCommandKick::execute() {}

}
