#pragma once

// Draws the zone's blocks, entities and effects. Only the node and the block redraw queue exist yet: it is
// what the loading overlay snapshots while the player changes zones, and draining the queue refreshes
// each block (its masks and its collision shape) as drawing it will.

#include <string>

#include "base/Node.h"
#include "base/RetainedVector.h"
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

private:
    explicit WorldRenderer(WorldZone* zone);

    WorldZone* zone;
    std::string biome;
    ax::RetainedVector<BaseBlock> redrawQueue;
};

}
