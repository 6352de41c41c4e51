#include "shell/commands/GameCommandBlockChange.h"

namespace kelvor {

void GameCommandBlockChange::execute()
{
    applyInSlice([this](const ax::Value& entry) { applyEntry(entry); });
}

void GameCommandBlockChange::applyEntry(const ax::Value&) {}

}
