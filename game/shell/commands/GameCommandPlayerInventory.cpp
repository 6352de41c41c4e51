#include "shell/commands/GameCommandPlayerInventory.h"

namespace kelvor {

void GameCommandPlayerInventory::execute() {}

}
