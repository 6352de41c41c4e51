#include "shell/commands/GameCommandZoneExplored.h"

namespace kelvor {

void GameCommandZoneExplored::execute() {}

}
