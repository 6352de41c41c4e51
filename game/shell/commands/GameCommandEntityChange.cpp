#include "shell/commands/GameCommandEntityChange.h"

namespace kelvor {

void GameCommandEntityChange::execute() {}

}
