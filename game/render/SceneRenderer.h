#pragma once

// Everything drawn of a zone: the world renderer, the heads-up display over it, and a spinner while
// chunks in view are still missing. The zone drives it: enter, one update per frame, leave.
// It makes the heads-up display, reaching up to the interface: a crossing of the design.

#include "base/Node.h"

namespace kelvor {

class GameGui;
class WorldRenderer;
class WorldZone;

class SceneRenderer : public ax::Node {
public:
    static constexpr int32_t kLoadingIndicatorZ = 50;

    static SceneRenderer* create(WorldZone* zone);

    WorldRenderer* getWorldRenderer() const { return worldRenderer; }
    GameGui* getGameGui() const { return gameGui; }

    void enterZone();
    void leaveZone();
    // The world first, then the display over it.
    void update(float dt) override;

    // Made on the first call and re-centred on every call, so a resized window moves it.
    void showLoadingIndicator();
    void hideLoadingIndicator();
    bool isLoadingIndicatorShown() const { return loadingIndicator && loadingIndicator->isVisible(); }
    // Null until first shown.
    ax::Node* getLoadingIndicator() const { return loadingIndicator; }

private:
    SceneRenderer() = default;
    bool initWithZone(WorldZone* zone);

    // Children, owned through the node tree.
    WorldRenderer* worldRenderer = nullptr;
    GameGui* gameGui = nullptr;
    ax::Node* loadingIndicator = nullptr;
};

}
