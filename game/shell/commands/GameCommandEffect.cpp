#include "shell/commands/GameCommandEffect.h"

namespace kelvor {

void GameCommandEffect::execute() {}

}
