#include "shell/commands/GameCommandBlockMeta.h"

namespace kelvor {

void GameCommandBlockMeta::execute() {}

}
