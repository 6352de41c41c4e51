/*
 * Fills chunks of blocks over as many frames as the time slices need. Unpacking ends in prepare,
 * which sets the cursor, and execute moves it forward until isDone sees it reach the entry count.
 */
#include "shell/commands/GameCommandBlocks.h"

#include "base/Clock.h"
#include "base/Log.h"
#include "base/Utils.h"
#include "world/BlockPayload.h"
#include "world/WorldZone.h"

namespace kelvor {

namespace {
const ax::Clock* sliceClock = nullptr;
}

void GameCommandBlocks::setClock(const ax::Clock* source)
{
    sliceClock = source;
}

double GameCommandBlocks::now()
{
    // Ticks divided by frequency give seconds, the unit of the slice length: 3000 ticks at 1000000
    // per second are 0.003.
    return sliceClock ? double(sliceClock->now()) / double(sliceClock->frequency()) : ax::utils::getTimeInSeconds();
}

WorldZone* GameCommandBlocks::currentZone(const char* logName)
{
    WorldZone* zone = WorldZone::getCurrent();
    if (!zone && nextEntry < entryCount) {
        ax::logWarn("{}[{}] Block data arriving before the zone is dropped\n", logName);
        // Moving the cursor to the end makes isDone true, so the command finishes and the warning
        // is not repeated.
        nextEntry = entryCount;
    }
    return zone;
}

void GameCommandBlocks::prepare()
{
    entryCount = data.size();
    nextEntry = 0;
}

void GameCommandBlocks::execute()
{
    // The element is checked where it is read; a malformed one is logged and skipped.
    applyInSlice("GameCommandBlocks", [](WorldZone* zone, const ax::Value& entry) {
        BlockPayload::apply(zone, entry.asValueVector());
    });
}

}
