#include "shell/commands/GameCommandBlocks.h"

#include "shell/GameManager.h"
#include "world/BlockPayload.h"

namespace kelvor {

void GameCommandBlocks::prepare()
{
    entryCount = data.size();
    nextEntry = 0;
}

void GameCommandBlocks::execute()
{
    applyInSlice([this](const ax::Value& entry) { applyEntry(entry); });
}

void GameCommandBlocks::applyEntry(const ax::Value& entry)
{
    if (WorldZone* zone = GameManager::getInstance()->getZone())
        BlockPayload::apply(zone, entry.asValueVector());
}

}
