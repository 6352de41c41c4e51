#include "shell/commands/GameCommandZoneSearch.h"

namespace kelvor {

void GameCommandZoneSearch::execute() {}

}
