#pragma once

// Draws the zone's blocks, entities and effects. Only the node exists yet: it is what the loading
// overlay snapshots while the player changes zones.

#include "base/Node.h"

namespace kelvor {

class WorldZone;

class WorldRenderer : public ax::Node {
public:
    static WorldRenderer* create(WorldZone* zone);

    WorldZone* getZone() const { return zone; }

private:
    explicit WorldRenderer(WorldZone* zone) : zone(zone) {}

    WorldZone* zone;
};

}
