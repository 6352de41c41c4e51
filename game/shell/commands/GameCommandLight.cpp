#include "shell/commands/GameCommandLight.h"

namespace kelvor {

void GameCommandLight::execute() {}

}
