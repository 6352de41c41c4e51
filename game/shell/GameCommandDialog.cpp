/*
 * Defines what this command does when run, which is nothing.
 */
#include "shell/GameCommandDialog.h"

namespace kelvor {

void GameCommandDialog::execute() {}

}
