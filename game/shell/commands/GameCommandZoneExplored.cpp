#include "shell/commands/GameCommandZoneExplored.h"

#include "base/ServerInteger.h"
#include "world/WorldZone.h"

namespace kelvor {

// Every entry is marked: the server may report several chunks at once.
void GameCommandZoneExplored::execute()
{
    WorldZone* zone = WorldZone::getCurrent();
    if (!zone || zone->getState() != WorldZone::ACTIVE)
        return;
    // The zone ignores indexes past its chunks; one past 32 bits is no index at all.
    for (const ax::Value& entry : data)
        if (const auto index = ServerInteger::readAs<int32_t>(entry.asValueVector()[0]))
            zone->setChunkExplored(*index, true);
}

}
