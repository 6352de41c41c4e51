#pragma once

// Everything drawn of a zone: the world renderer with its backdrop now, the light map and the interface
// later.

#include "base/Node.h"

namespace kelvor {

class WorldRenderer;
class WorldZone;

class SceneRenderer : public ax::Node {
public:
    static SceneRenderer* create(WorldZone* zone);

    WorldRenderer* getWorldRenderer() const { return worldRenderer; }

private:
    SceneRenderer() = default;
    bool initWithZone(WorldZone* zone);

    // A child node.
    WorldRenderer* worldRenderer = nullptr;
};

}
