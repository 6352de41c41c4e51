#include "shell/commands/GameCommandDialog.h"

namespace kelvor {

void GameCommandDialog::execute() {}

}
