#pragma once

// Draws the zone's blocks through one layer renderer per atlas and block layer, in a world node that
// follows the camera. Blocks entering the view are queued and redrawn within a time budget per frame;
// blocks leaving it hand their sprites back. Effects and floating texts the server asks for are kept as
// the latest request until their drawing comes.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/Color.h"
#include "base/Node.h"
#include "base/RetainedVector.h"
#include "base/math/Rect.h"
#include "world/definitions/Item.h"

namespace kelvor {

class BaseBlock;
class Debris;
class Emitter;
class MaskedSpriteBatchNode;
class WorldLayerRenderer;
class WorldZone;

class WorldRenderer : public ax::Node {
public:
    static constexpr float kBlockSize = 80.0f;
    static constexpr double kRedrawBudget = 0.1;
    static constexpr float kCameraJump = 400.0f;

    static WorldRenderer* create(WorldZone* zone);
    static WorldRenderer* getCurrent();
    // The block layer of a node drawn by a layer renderer; none for any other node.
    static BlockLayer getLayerOfNode(const ax::Node* node);
    // Hands a block's sprite back to its layer renderer; any other node leaves the scene.
    static void recycleNode(ax::Node* node);

    ~WorldRenderer() override;

    WorldZone* getZone() const { return zone; }
    void setBiome(const std::string& name) { biome = name; }
    const std::string& getBiome() const { return biome; }
    WorldLayerRenderer* addLayer(const std::string& name, BlockLayer layer, const std::string& textureFile,
        bool biomeLayer, int32_t z);
    // Null for a name the layer table does not hold or whose atlas could not be loaded.
    WorldLayerRenderer* getLayer(const std::string& name) const;
    ax::Node* getWorldNode() const { return worldNode; }
    // Item pickup icons and the placement preview; null until the layer exists.
    ax::Node* getPickupLayer() const { return pickupLayer; }
    // Hidden unless toggled; null until the layer exists.
    ax::Node* getPhysicsDebugNode() const { return physicsDebugNode; }

    void enterZone();
    void leaveZone();
    // A block queued while its redraw runs is not queued again.
    void queueBlockRender(BaseBlock* block);
    void clearRedrawQueue();
    void renderLiquid(BaseBlock* block);
    bool isBlockVisible(const BaseBlock* block) const;
    // Screen points to points of the world, whose origin is the zone's top-left corner, and back.
    ax::Vec2 screenToWorld(const ax::Vec2& point) const;
    ax::Vec2 worldToScreen(const ax::Vec2& point) const;
    void updateCamera(float dt);
    void updateVisibleBlocks();
    void update(float dt) override;

    const ax::RetainedVector<BaseBlock>& getRedrawQueue() const { return redrawQueue; }
    const ax::Rect& getViewRect() const { return viewRect; }
    const ax::Vec2& getCamera() const { return camera; }
    float getZoom() const { return zoom; }
    void setZoom(float value) { zoom = value; }
    // Tests shrink it to see the one-block-per-frame floor.
    void setRedrawBudget(double seconds) { redrawBudget = seconds; }
    const std::vector<uint16_t>& getInnerCornerAngles(uint8_t mask) const { return innerCorners[mask]; }
    const std::vector<uint16_t>& getOuterCornerAngles(uint8_t mask) const { return outerCorners[mask]; }

    struct EffectRequest {
        std::string name;
        int64_t count = 0;
        ax::Vec2 point;
    };
    struct FloatingText {
        std::string text;
        ax::Vec2 point;
        ax::Color3B color;
        bool shortDisplay = false;
    };

    // Bursts the named effect count times at the world point.
    void playEffect(const std::string& name, int64_t count, const ax::Vec2& point);
    // Shown for 1.5 s when short, else 3 s.
    void showFloatingText(const std::string& text, const ax::Vec2& point, const ax::Color3B& color, bool shortDisplay);
    const EffectRequest& getLastEffect() const { return lastEffect; }
    const FloatingText& getLastFloatingText() const { return lastFloatingText; }
    int32_t getEffectCount() const { return effectCount; }
    int32_t getFloatingTextCount() const { return floatingTextCount; }
    // The player's point the camera last aimed at.
    const ax::Vec2& getCameraTarget() const { return cameraTarget; }

    // Debris pool: made on the first zone entry; the first getActiveDebrisCount() entries are in flight.
    static constexpr int64_t kDebrisPoolSize = 2000;
    // One pooled debris launched from the emitter near the point when the chance roll wins and the pool
    // has room; the emitter's sound plays on a won roll even when the pool is exhausted.
    Debris* spawnDebrisWithChance(Emitter* emitter, const ax::Vec2& point, float chance);
    Debris* spawnDebris(Emitter* emitter, const ax::Vec2& point);
    Debris* spawnDebrisAtBlock(Emitter* emitter, const BaseBlock* block);
    // The next idle debris, counted active; null when every one is.
    Debris* takeDebris();
    // Called once the debris's body has left the space: it moves behind the active ones.
    void returnDebris(Debris* debris);
    const std::vector<Debris*>& getDebrisPool() const { return debrisPool; }
    int64_t getActiveDebrisCount() const { return activeDebris; }
    // Emitter debris draw from this masked batch of the effects atlas, beside the effect batch: a masked
    // sprite cannot join an engine sprite batch.
    MaskedSpriteBatchNode* getDebrisLayer() const { return debrisLayer; }

private:
    explicit WorldRenderer(WorldZone* zone);
    bool initWithZone();
    void buildLayers();
    void buildCornerTables();
    void drainRedrawQueue();
    void redrawBlock(BaseBlock* block);
    void queueRect(const ax::Rect& rect, const ax::Rect* skip);
    void buildDebrisLayer();
    void fillDebrisPool();
    void returnActiveDebris();

    WorldZone* zone;
    std::string biome;
    ax::Node* worldNode = nullptr;
    ax::Node* pickupLayer = nullptr;
    ax::Node* physicsDebugNode = nullptr;
    std::vector<std::pair<std::string, WorldLayerRenderer*>> layers;
    ax::RetainedVector<BaseBlock> redrawQueue;
    ax::Rect viewRect;
    ax::Rect previousViewRect;
    bool forceRefresh = true;
    float zoom = 1.0f;
    ax::Vec2 camera;
    double redrawBudget = kRedrawBudget;
    std::array<std::vector<uint16_t>, 256> innerCorners;
    std::array<std::vector<uint16_t>, 256> outerCorners;
    EffectRequest lastEffect;
    FloatingText lastFloatingText;
    int32_t effectCount = 0;
    int32_t floatingTextCount = 0;
    ax::Vec2 cameraTarget;

    // Retained; slots 0 to activeDebris - 1 are in flight.
    std::vector<Debris*> debrisPool;
    int64_t activeDebris = 0;
    // A child of the world node.
    MaskedSpriteBatchNode* debrisLayer = nullptr;
};

}
