#include "shell/commands/GameCommandZoneStatus.h"

namespace kelvor {

void GameCommandZoneStatus::execute() {}

}
