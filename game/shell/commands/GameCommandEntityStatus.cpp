#include "shell/commands/GameCommandEntityStatus.h"

namespace kelvor {

void GameCommandEntityStatus::execute() {}

}
