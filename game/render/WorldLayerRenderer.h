#pragma once

// Turns one block layer's items into masked sprites of one atlas. Several renderers share a block layer;
// a sprite whose frame lives in another atlas is handed to the sibling that draws it. Sprites are pooled:
// a block hands its sprites back when it is redrawn or leaves the view, and they are reused hidden.
// Signs are labelled with the interface's multi-label, a crossing of the design.

#include <cstdint>
#include <string>
#include <unordered_set>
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
class MultiLabel;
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
    // Tag of sprites that run actions: recycling stops them.
    static constexpr int32_t kActionTag = 48;
    // Bytes of one sign line drawn; sign texts come from other players through the server.
    static constexpr size_t kMaxSignText = 256;
    static constexpr const char* kSignFont = "sign-font-small-1+hd.fnt";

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

    // Decorations: the extras of special items and the texts of signs.
    void addSpecialSprites(BaseBlock* block, Item* item);
    void addUniqueSprites(BaseBlock* block, Item* item);
    void addSignText(BaseBlock* block, Item* item);

private:
    static constexpr float kBlockSize = 80.0f;

    // The remainder taken up to a positive value, for positions left of or below the origin.
    static int32_t positiveMod(int32_t value, int32_t divisor);

    WorldLayerRenderer() = default;
    bool initWithBatchNode(BlockLayer layer, MaskedSpriteBatchNode* batchNode);

    WorldLayerRenderer* findAltRenderer(ax::SpriteFrame* frame) const;
    // What a placement without a frame does with the sprite it was given.
    MaskedSprite* leaveOut(BaseBlock* block, MaskedSprite* sprite);
    ax::SpriteFrame* depthVariant(ax::SpriteFrame* frame, int16_t y) const;
    int32_t liquidLevel(const BaseBlock* block, int32_t value) const;
    void addShadows(BaseBlock* block, Item* item, uint8_t neighbours);
    void addExternalBorders(BaseBlock* block, Item* item, uint8_t neighbours, ax::SpriteFrame* frame);
    void startJiggle(MaskedSprite* sprite, float jiggle);
    void addDecay(BaseBlock* block, Item* item, uint8_t mod, MaskedSprite* mainSprite);
    void addWholenessShadows(BaseBlock* block);
    // One decoration frame by name in the block's cell: no spread, aligned left, attached.
    MaskedSprite* addDecoration(BaseBlock* block, const std::string& frameName, int32_t z, uint8_t placement = 0,
        int32_t value = 0);
    void addFramedSprites(BaseBlock* block, Item* item);
    void addCrestSprites(BaseBlock* block);
    void addClockSprites(BaseBlock* block, Item* item);
    struct TurningPart {
        uint16_t code;
        float seconds;
        float angle;
    };
    void addMachineParts(BaseBlock* block, const char* key, int32_t firstZ, int32_t zStep,
        const std::vector<TurningPart>& turningParts);
    void addLetterBorders(MultiLabel* label, WorldLayerRenderer* signs, BaseBlock* block);
    WorldLayerRenderer* signsRenderer() const;

    BlockLayer layer = BlockLayer::None;
    MaskedSpriteBatchNode* batchNode = nullptr;
    WorldZone* zone = nullptr;
    ax::RetainedVector<MaskedSprite> freeList;
    std::vector<WorldLayerRenderer*> altRenderers;
    bool zeroZRouting = false;
    // Frames already reported as drawn by no alternative renderer: every block of them would repeat it.
    std::unordered_set<std::string> unroutedFrames;
    bool biome = false;
    ax::SpriteFrame* shadowFrame = nullptr;
    ax::SpriteFrame* deepFrame = nullptr;
    ax::Rect sideMaskRect;
    ax::Rect opaqueMaskRect;
};

}
