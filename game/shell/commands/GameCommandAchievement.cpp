#include "shell/commands/GameCommandAchievement.h"

namespace kelvor {

void GameCommandAchievement::execute() {}

}
