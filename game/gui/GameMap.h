#pragma once

// The zone's map window over the world, opened and closed from the heads-up display. It holds its
// shown state; the ground picture, fog and markers are drawn into it.

#include "base/Node.h"

namespace kelvor {

class WorldZone;

class GameMap : public ax::Node {
public:
    static GameMap* create(WorldZone* zone);

    void buildMap() {}
    // Shows the map when hidden, hides it when shown.
    void toggle();
    bool isShown() const { return shown; }
    void updateLayout() {}

private:
    GameMap() = default;

    // Not retained: the zone outlives its interface.
    WorldZone* zone = nullptr;
    bool shown = false;
};

}
