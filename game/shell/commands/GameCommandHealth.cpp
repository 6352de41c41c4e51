#include "shell/commands/GameCommandHealth.h"

namespace kelvor {

void GameCommandHealth::execute() {}

}
