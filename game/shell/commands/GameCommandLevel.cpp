#include "shell/commands/GameCommandLevel.h"

namespace kelvor {

void GameCommandLevel::execute() {}

}
