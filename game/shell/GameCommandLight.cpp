/*
 * Defines what this command does when run, which is nothing.
 */
#include "shell/GameCommandLight.h"

namespace kelvor {

void GameCommandLight::execute() {}

}
