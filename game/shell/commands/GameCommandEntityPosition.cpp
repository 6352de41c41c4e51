#include "shell/commands/GameCommandEntityPosition.h"

namespace kelvor {

void GameCommandEntityPosition::execute() {}

}
