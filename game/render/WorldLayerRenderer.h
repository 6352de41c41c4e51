#pragma once

// Turns one block layer's items into masked sprites of one atlas. Several renderers share a block layer;
// a sprite whose frame lives in another atlas is handed to the sibling that draws it. Sprites are pooled:
// a block hands its sprites back when it is redrawn or leaves the view, and they are reused hidden.

#include <cstdint>
#include <vector>

#include "base/Node.h"
#include "base/RetainedVector.h"
#include "base/math/Rect.h"
#include "world/definitions/Item.h"

namespace ax {
class SpriteFrame;
}

namespace kelvor {

class BaseBlock;
class MaskedSprite;
class MaskedSpriteBatchNode;
class WorldZone;

class WorldLayerRenderer : public ax::Node {
public:
    // Placement kinds besides the item mods passed through.
    static constexpr uint8_t kPlaceNone = 0;
    static constexpr uint8_t kPlaceTiling = 1;
    static constexpr uint8_t kPlaceRotation = 2;
    static constexpr uint8_t kPlaceQuarterTurns = 4;
    static constexpr uint8_t kPlaceSide = 11;
    static constexpr int32_t kJiggleTag = 48;

    static WorldLayerRenderer* create(BlockLayer layer, MaskedSpriteBatchNode* batchNode);
    ~WorldLayerRenderer() override;

    void addAltRenderer(WorldLayerRenderer* renderer) { altRenderers.push_back(renderer); }
    void setZeroZRouting(bool value) { zeroZRouting = value; }
    void setBiome(bool value) { biome = value; }
    bool isBiome() const { return biome; }
    BlockLayer getLayer() const { return layer; }
    MaskedSpriteBatchNode* getBatchNode() const { return batchNode; }
    size_t getFreeCount() const { return freeList.size(); }

    void renderBlock(BaseBlock* block);
    void renderItem(BaseBlock* block, Item* item, uint8_t mod);
    MaskedSprite* addSprite(BaseBlock* block, MaskedSprite* sprite, ax::SpriteFrame* frame, bool spread,
        bool alignLeft, uint8_t placement, int32_t value, int32_t z, bool attach);
    MaskedSprite* obtainSprite();
    MaskedSprite* obtainMaskedSprite(const ax::Rect& maskRect, uint8_t maskRotation);
    void recycleSprite(MaskedSprite* sprite);
    // Empties a biome layer; other layers get their sprites back from their blocks.
    void clear();
    void addContinuitySprites(BaseBlock* block, const std::vector<ContinuityPiece>& pieces,
        const ax::Color3B& colour, uint8_t opacity);
    void addCornerSprites(BaseBlock* block, const std::vector<ContinuityPiece>& pieces,
        const std::vector<uint16_t>& angles, const ax::Color3B& colour, uint8_t opacity);

private:
    WorldLayerRenderer() = default;
    bool initWithBatchNode(BlockLayer layer, MaskedSpriteBatchNode* batchNode);

    WorldLayerRenderer* findAltRenderer(ax::SpriteFrame* frame) const;
    ax::SpriteFrame* depthVariant(ax::SpriteFrame* frame, int16_t y) const;
    int32_t liquidLevel(const BaseBlock* block, int32_t value) const;
    void addShadows(BaseBlock* block, Item* item, uint8_t neighbours);
    void addExternalBorders(BaseBlock* block, Item* item, uint8_t neighbours, ax::SpriteFrame* frame);
    void startJiggle(MaskedSprite* sprite, float jiggle);

    BlockLayer layer = BlockLayer::None;
    MaskedSpriteBatchNode* batchNode = nullptr;
    WorldZone* zone = nullptr;
    ax::RetainedVector<MaskedSprite> freeList;
    std::vector<WorldLayerRenderer*> altRenderers;
    bool zeroZRouting = false;
    bool biome = false;
    ax::SpriteFrame* shadowFrame = nullptr;
    ax::SpriteFrame* deepFrame = nullptr;
    ax::Rect sideMaskRect;
    ax::Rect opaqueMaskRect;
};

}
