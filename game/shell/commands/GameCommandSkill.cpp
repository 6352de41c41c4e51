#include "shell/commands/GameCommandSkill.h"

namespace kelvor {

void GameCommandSkill::execute() {}

}
