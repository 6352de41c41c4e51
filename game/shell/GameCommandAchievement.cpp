/*
 * Defines what this command does when run, which is nothing.
 */
#include "shell/GameCommandAchievement.h"

namespace kelvor {

void GameCommandAchievement::execute() {}

}
