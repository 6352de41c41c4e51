#include "shell/commands/GameCommandZoneExplored.h"

#include "world/WorldZone.h"

namespace kelvor {

// Every entry is marked: the server may report several chunks at once.
void GameCommandZoneExplored::execute()
{
    WorldZone* zone = WorldZone::getCurrent();
    if (!zone || zone->getState() != WorldZone::ACTIVE)
        return;
    for (const ax::Value& entry : data)
        zone->setChunkExplored(entry.asValueVector()[0].asInt(0), true);
}

}
