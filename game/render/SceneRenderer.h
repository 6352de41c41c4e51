#pragma once

// Everything drawn of a zone: the world renderer with its backdrop now, the light map and the interface
// later.

#include "base/Node.h"

namespace kelvor {

class GameGui;
class WorldRenderer;
class WorldZone;

class SceneRenderer : public ax::Node {
public:
    static SceneRenderer* create(WorldZone* zone);

    WorldRenderer* getWorldRenderer() const { return worldRenderer; }
    // The spinner shown while chunks in view are missing.
    void showLoadingIndicator() { loadingIndicatorShown = true; }
    void hideLoadingIndicator() { loadingIndicatorShown = false; }
    bool isLoadingIndicatorShown() const { return loadingIndicatorShown; }
    void update(float dt) override;
    // Lets go of everything drawn of the zone left.
    void leaveZone();
    GameGui* getGameGui() const { return gameGui; }

private:
    SceneRenderer() = default;
    bool initWithZone(WorldZone* zone);

    // A child node.
    WorldRenderer* worldRenderer = nullptr;
    bool loadingIndicatorShown = false;
    // A child node drawn over the world.
    GameGui* gameGui = nullptr;
};

}
