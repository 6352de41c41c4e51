/*
 * Defines what this command does when run, which is nothing.
 */
#include "shell/GameCommandBlockMeta.h"

namespace kelvor {

void GameCommandBlockMeta::execute() {}

}
