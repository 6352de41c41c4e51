#include "shell/commands/GameCommandPlayerPosition.h"

namespace kelvor {

void GameCommandPlayerPosition::execute() {}

}
