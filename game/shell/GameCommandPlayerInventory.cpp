/*
 * Defines what this command does when run, which is nothing.
 */
#include "shell/GameCommandPlayerInventory.h"

namespace kelvor {

void GameCommandPlayerInventory::execute() {}

}
