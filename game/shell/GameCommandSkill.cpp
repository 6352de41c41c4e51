/*
 * Defines what this command does when run, which is nothing.
 */
#include "shell/GameCommandSkill.h"

namespace kelvor {

void GameCommandSkill::execute() {}

}
