/*
 * Defines what this command does when run, which is nothing.
 */
#include "shell/GameCommandEffect.h"

namespace kelvor {

void GameCommandEffect::execute() {}

}
