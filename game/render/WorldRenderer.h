#pragma once

// Draws the zone's blocks, entities and effects. Only the node and the block redraw queue exist yet: it is
// what the loading overlay snapshots while the player changes zones, and draining the queue refreshes
// each block (its masks and its collision shape) as drawing it will. Effects, floating texts and camera moves the server asks for are kept as the latest request until
// the drawing comes.

#include <cstdint>
#include <string>

#include "base/Color.h"
#include "base/Node.h"
#include "base/RetainedVector.h"
#include "base/math/Vec2.h"
#include "world/definitions/Item.h"

namespace kelvor {

class BaseBlock;
class WorldZone;

class WorldRenderer : public ax::Node {
public:
    static WorldRenderer* create(WorldZone* zone);
    // The block layer a block's sprite or extra node draws; none until layer renderers exist.
    static BlockLayer getLayerOfNode(const ax::Node* node);
    // Hands a block's sprite back; it leaves the scene.
    static void recycleNode(ax::Node* node);

    ~WorldRenderer() override;

    WorldZone* getZone() const { return zone; }
    void setBiome(const std::string& name) { biome = name; }
    const std::string& getBiome() const { return biome; }
    // A block queued while its redraw runs is not queued again.
    void queueBlockRender(BaseBlock* block);
    void clearRedrawQueue();
    void renderLiquid(BaseBlock* block);
    bool isBlockVisible(const BaseBlock* block) const;
    // Screen points to points of the world, whose origin is the zone's top-left corner.
    ax::Vec2 screenToWorld(const ax::Vec2& point) const;
    void update(float dt) override;
    const ax::RetainedVector<BaseBlock>& getRedrawQueue() const { return redrawQueue; }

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
    // Moves the camera towards the player; 1 snaps it there.
    void updateCamera(float dt);
    const EffectRequest& getLastEffect() const { return lastEffect; }
    const FloatingText& getLastFloatingText() const { return lastFloatingText; }
    int32_t getEffectCount() const { return effectCount; }
    int32_t getFloatingTextCount() const { return floatingTextCount; }
    const ax::Vec2& getCameraTarget() const { return cameraTarget; }

private:
    explicit WorldRenderer(WorldZone* zone);

    WorldZone* zone;
    std::string biome;
    ax::RetainedVector<BaseBlock> redrawQueue;
    EffectRequest lastEffect;
    FloatingText lastFloatingText;
    int32_t effectCount = 0;
    int32_t floatingTextCount = 0;
    ax::Vec2 cameraTarget;
};

}
