#include "shell/commands/GameCommandStat.h"

namespace kelvor {

void GameCommandStat::execute() {}

}
