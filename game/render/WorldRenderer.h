#pragma once

// Draws the zone's blocks through one layer renderer per atlas and block layer, in a world node that
// follows the camera. Blocks entering the view are queued and redrawn within a time budget per frame;
// blocks leaving it hand their sprites back. It also owns the world's short-lived effects: pooled debris,
// named effects, floating texts, pickups, mining cracks, fragments and flashes, and the world's shake.
// Needs the current player (its position, body and ground contact) and the current configuration.
// Sign texts use the interface's multi-label, a crossing of the design.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/Color.h"
#include "base/Node.h"
#include "base/RetainedVector.h"
#include "base/Value.h"
#include "base/math/Rect.h"
#include "world/definitions/Item.h"

namespace ax {
class Animation;
class FiniteTimeAction;
class Sprite;
class SpriteBatchNode;
}

namespace kelvor {

class BaseBlock;
class CavernRenderer;
class ChipmunkBody;
class Debris;
class Lightmapper;
class Emitter;
class Entity;
class MaskedSpriteBatchNode;
class MultiLabel;
class Parallaxer;
class WorldLayerRenderer;
class WorldZone;

class WorldRenderer : public ax::Node {
public:
    static constexpr float kBlockSize = 80.0f;
    static constexpr double kRedrawBudget = 0.1;
    static constexpr float kCameraJump = 400.0f;
    static constexpr double kAnimationInterval = 0.2;
    static constexpr double kLiquidInterval = 0.333;

    static WorldRenderer* create(WorldZone* zone);
    static WorldRenderer* getCurrent();
    // The block layer of a node drawn by a layer renderer; none for any other node.
    static BlockLayer getLayerOfNode(const ax::Node* node);
    // Hands a block's sprite back to its layer renderer; any other node leaves the scene.
    static void recycleNode(ax::Node* node);

    ~WorldRenderer() override;

    WorldZone* getZone() const { return zone; }
    // "plain" draws with the temperate atlas; the biome layers are emptied and take the new atlas.
    void setBiome(const std::string& name);
    const std::string& getBiome() const { return biome; }
    WorldLayerRenderer* addLayer(const std::string& name, BlockLayer layer, const std::string& textureFile,
        bool biomeLayer, int32_t z);
    // Null for a name the layer table does not hold or whose atlas could not be loaded.
    WorldLayerRenderer* getLayer(const std::string& name) const;
    ax::Node* getWorldNode() const { return worldNode; }

    // The layers between and over the block layers; null only when their atlas could not be loaded.
    ax::SpriteBatchNode* getEntityBatch() const { return entityBatch; }
    ax::Node* getCreatureLayer() const { return creatureLayer; }
    ax::Node* getHumanLayer() const { return humanLayer; }
    ax::Node* getGhostLayer() const { return ghostLayer; }
    // Holds the vector drawing until its own layer takes the place.
    ax::Node* getVectorLayer() const { return vectorLayer; }
    // Hidden unless toggled.
    ax::Node* getPhysicsDebugNode() const { return physicsDebugNode; }

    // The entity of the kind, put into the world's layers: animated ones by kind, framed ones into the
    // entity batch when they draw from its atlas, and its name label into the label layer. Null when
    // the kind makes none.
    Entity* createEntity(int32_t code, const std::string& name, const ax::ValueMap& details);
    // Puts an entity made elsewhere (the local player's avatar) where createEntity would.
    void placeEntity(Entity* entity);

    // Backdrops behind the world: the cave one is made here, the sky is plugged in once it exists.
    ax::Node* getBackdropNode() const { return backdropNode; }
    CavernRenderer* getCavernBackdrop() const { return cavernBackdrop; }
    Parallaxer* getSkyBackdrop() const { return skyBackdrop; }
    void setSkyBackdrop(Parallaxer* sky);
    // The light map drawn over the world node; it is updated last each frame.
    ax::Node* getLightMap() const { return lightMap; }
    // The zone's own light map, made with the renderer; its flash and full darkness are set from outside.
    Lightmapper* getLightmapper() const { return lightmapper; }
    void setLightMap(ax::Node* node);
    // What the light map decides each frame: which backdrops show.
    void setBackdropVisibility(bool sky, bool cavern);
    // The world points in view, recomputed every frame.
    const ax::Rect& getVisibleWorldRect() const { return visibleWorldRect; }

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
    // Every 0.2 s: the next frames of animated block sprites in view, glows and the blocks' debris.
    void animateVisibleBlocks();
    // Every 0.333 s: liquid sprites in use show their next frame, keeping their sub-tile and level.
    void animateLiquids();
    void update(float dt) override;
    int32_t getAnimationStep() const { return animationStep; }
    int32_t getLiquidStep() const { return liquidStep; }

    const ax::RetainedVector<BaseBlock>& getRedrawQueue() const { return redrawQueue; }
    const ax::Rect& getViewRect() const { return viewRect; }
    const ax::Vec2& getCamera() const { return camera; }
    float getZoom() const { return zoom; }
    void setZoom(float value) { zoom = value; }
    // Tests shrink it to see the one-block-per-frame floor.
    void setRedrawBudget(double seconds) { redrawBudget = seconds; }
    const std::vector<uint16_t>& getInnerCornerAngles(uint8_t mask) const { return innerCorners[mask]; }
    const std::vector<uint16_t>& getOuterCornerAngles(uint8_t mask) const { return outerCorners[mask]; }

    // The player's point the camera last aimed at.
    const ax::Vec2& getCameraTarget() const { return cameraTarget; }

    // Debris pool: made on the first zone entry; the first getActiveDebrisCount() entries are in flight.
    static constexpr int64_t kDebrisPoolSize = 2000;
    // One pooled debris launched from the emitter near the point when the chance roll wins and the pool
    // has room; the emitter's sound plays on a won roll even when the pool is exhausted.
    Debris* spawnDebrisWithChance(Emitter* emitter, const ax::Vec2& point, float chance);
    Debris* spawnDebris(Emitter* emitter, const ax::Vec2& point);
    Debris* spawnDebrisAtBlock(Emitter* emitter, BaseBlock* block);
    // The next idle debris, counted active; null when every one is.
    Debris* takeDebris();
    // Called once the debris's body has left the space: it moves behind the active ones.
    void returnDebris(Debris* debris);
    const std::vector<Debris*>& getDebrisPool() const { return debrisPool; }
    int64_t getActiveDebrisCount() const { return activeDebris; }
    // Emitter debris draw from this masked batch of the effects atlas, beside the effect batch: a masked
    // sprite cannot join an engine sprite batch.
    MaskedSpriteBatchNode* getDebrisLayer() const { return debrisLayer; }

    // Effects.
    static constexpr double kFragmentInterval = 0.0789;

    void spawnDebrisByName(const std::string& name, const ax::Vec2& point, float chance);
    // An emitter of the name, "earthquake", "levelup…" or "bomb…", count times at the world point.
    void playEffect(const std::string& name, int64_t count, const ax::Vec2& point);
    // Rises and fades out after 1.5 s when short, else 3 s; null when the font is missing.
    MultiLabel* showFloatingText(const std::string& text, const ax::Vec2& point, const ax::Color3B& color,
        bool shortDisplay);
    void showItemPickup(Item* item, const ax::Vec2& point);
    // Cracks over the block for the duration, then BaseBlock::finishMining; stopping the returned action
    // interrupts the mining. Null when the block cannot show them.
    ax::FiniteTimeAction* generateMiningCracks(BaseBlock* block, BlockLayer layer, float duration);
    // A burst of block fragments at most every kFragmentInterval.
    void spawnMiningFragments(BaseBlock* block, BlockLayer layer, bool steam);
    void spawnBlockFragments(BaseBlock* block, BlockLayer layer, bool steam, int32_t count);
    void showMiningFlash(ax::Sprite* sprite);

    float getEarthquakeTimeLeft() const { return earthquakeTimeLeft; }
    const ax::Vec2& getEarthquakeOrigin() const { return earthquakeOrigin; }
    float getShakeTimeLeft() const { return shakeTimeLeft; }
    // The world node's shake offset of the last frame.
    const ax::Vec2& getShakeOffset() const { return shakeOffset; }
    // Null when its atlas could not be loaded.
    ax::SpriteBatchNode* getEffectBatch() const { return effectBatch; }
    ax::Node* getLabelLayer() const { return labelLayer; }
    // Item pickup icons and the placement preview.
    ax::Node* getPickupLayer() const { return pickupLayer; }
    ax::Node* getFlashLayer() const { return flashLayer; }

private:
    explicit WorldRenderer(WorldZone* zone);
    bool initWithZone();
    void buildLayers();
    void buildBackdrops();
    void buildLightAndSky();
    int32_t nextLayerZ() const;
    ax::Node* addPlainLayer();
    ax::SpriteBatchNode* addBatchLayer(const char* textureFile);
    void animateBlockLayer(BaseBlock* block, BlockLayer blockLayer, WorldLayerRenderer* renderer);
    // Each animation tick: the block's own emitter, and the steam and sparkles of running machines.
    void launchBlockDebris(BaseBlock* block);
    void runTicks();
    // Moves the nodes of the space's moving bodies: entities follow their targets, smoothly while near the view.
    void followPhysicsBodies(float dt);
    void followBody(ChipmunkBody* body, float dt);
    void forEachBackdrop(const std::function<void(Parallaxer*)>& action) const;
    void buildCornerTables();
    void drainRedrawQueue();
    void redrawBlock(BaseBlock* block);
    void queueRect(const ax::Rect& rect, const ax::Rect* skip);
    void buildDebrisLayer(int32_t z);
    void fillDebrisPool();
    void returnActiveDebris();
    void buildCrackAnimation();
    void playEmitterSound(const Emitter* emitter, const ax::Vec2& point);
    void playExplosion(const std::string& name, int64_t count, const ax::Vec2& point);
    void launchExplosionClouds(int64_t count, const ax::Vec2& point, const std::string& cloud, float amount);
    void showExplosionSprite(const std::string& prefix, int32_t frames, int64_t count, const ax::Vec2& point);
    void updateShake(float dt);
    bool isPointVisible(const ax::Vec2& point) const;

    WorldZone* zone;
    std::string biome;
    ax::Node* worldNode = nullptr;
    ax::Node* backdropNode = nullptr;
    CavernRenderer* cavernBackdrop = nullptr;
    Parallaxer* skyBackdrop = nullptr;
    ax::Node* lightMap = nullptr;
    // A child, also the light map unless another was set.
    Lightmapper* lightmapper = nullptr;
    ax::SpriteBatchNode* entityBatch = nullptr;
    ax::Node* creatureLayer = nullptr;
    ax::Node* humanLayer = nullptr;
    ax::Node* ghostLayer = nullptr;
    ax::Node* vectorLayer = nullptr;
    ax::Node* physicsDebugNode = nullptr;
    ax::Rect visibleWorldRect;
    double nextAnimationTime = 0.0;
    int32_t animationStep = 0;
    double nextLiquidTime = 0.0;
    int32_t liquidStep = 0;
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
    ax::Vec2 cameraTarget;

    // Retained; slots 0 to activeDebris - 1 are in flight.
    std::vector<Debris*> debrisPool;
    int64_t activeDebris = 0;
    // A child of the world node.
    MaskedSpriteBatchNode* debrisLayer = nullptr;

    // Children of the world node.
    ax::SpriteBatchNode* effectBatch = nullptr;
    ax::Node* labelLayer = nullptr;
    ax::Node* pickupLayer = nullptr;
    ax::Node* flashLayer = nullptr;
    // Retained; "crack-1" to "crack-3", one unit each.
    ax::Animation* crackAnimation = nullptr;
    float earthquakeTimeLeft = 0.0f;
    ax::Vec2 earthquakeOrigin;
    float shakeTimeLeft = 0.0f;
    ax::Vec2 shakeOffset;
    double nextFragmentTime = 0.0;
};

}
