#pragma once

// One cell of the zone: its four layers as item codes with their modifiers and resolved items, the
// neighbour masks the world renderer picks connected sprites by, the nodes that draw it and its collision
// shape. Made in fixed groups by chunks and filled from the server's block data. Needs the current game
// configuration for every item lookup.
// Reaches up to the world renderer, which draws it: a crossing of the design.

#include <array>
#include <cstdint>
#include <string>

#include "base/Object.h"
#include "base/RetainedVector.h"
#include "base/Value.h"
#include "base/math/Vec2.h"
#include "world/definitions/Item.h"

namespace ax {
class FiniteTimeAction;
class Node;
}

namespace kelvor {

class GameConfig;
class Physical;
class WorldZone;

class BaseBlock : public ax::Object {
public:
    // Neighbour order of every eight-bit mask.
    enum Neighbour : int { UP = 0, RIGHT, DOWN, LEFT, UP_RIGHT, DOWN_RIGHT, DOWN_LEFT, UP_LEFT };
    // Column and row steps to each neighbour, in neighbour order.
    static constexpr int32_t kNeighbourOffsets[8][2] = {
        {0, -1}, {1, 0}, {0, 1}, {-1, 0}, {1, -1}, {1, 1}, {-1, 1}, {-1, -1}};
    static constexpr uint8_t kMaxLiquidMod = 5;
    static constexpr uint32_t kUserPlacedFrontMark = 0x100000;
    static constexpr uint16_t kSteamConnectorCode = 860;
    static constexpr uint16_t kCollisionBits = 2006;

    static BaseBlock* create(WorldZone* zone, int16_t x, int16_t y);
    static int64_t getLiveCount();

    ~BaseBlock() override;

    // Cell i of a Blocks element: the three words at 3i, 3i + 1 and 3i + 2. The caller checks the range.
    void setFromBlockData(const ax::ValueVector& data, size_t cell);
    void setItem(BlockLayer layer, uint16_t code);
    void setItemAndMod(BlockLayer layer, uint16_t code, uint8_t mod);
    void setMod(BlockLayer layer, uint8_t mod);

    void refresh();
    void refreshBack();
    void refreshFront();
    void updateNeighbourMasks();
    void updateNeighbours();
    void updateLiquid(bool recurse);
    // Rebuilds the collision shape from the front item; runs from the zone's physics queue.
    void updatePhysics();

    uint8_t getNeighbourMask(BlockLayer layer) const;
    uint8_t getLayerMod(BlockLayer layer) const;
    uint16_t getLayerCode(BlockLayer layer) const;
    Item* getLayerItem(BlockLayer layer) const;
    std::array<BaseBlock*, 8> getNeighbours() const;
    BaseBlock* getBlockAbove() const;
    BaseBlock* getBlockBelow() const;
    BaseBlock* getBlockLeft() const;
    BaseBlock* getBlockRight() const;
    ax::Vec2 getPosition() const;

    bool isBackOpaque() const;
    bool isFrontOpaque() const;
    bool isOpaque() const { return isBackOpaque() && isFrontOpaque(); }
    bool isFrontWhole() const;
    BlockLayer getUsableLayer() const;
    bool canPlaceItem(const Item* item) const;
    bool coversPoint(BlockLayer layer, int32_t px, int32_t py, bool includeProtected) const;
    // Mining and placing here is forbidden to the local player.
    bool isProtected() const;

    void addSprite(ax::Node* sprite);
    void addNode(ax::Node* node);
    ax::Node* getSpriteForLayer(BlockLayer layer) const;
    ax::Node* getTopSpriteForLayer(BlockLayer layer) const;
    void removeSpriteByTag(int32_t tag);
    // Layer None removes them all.
    void removeSpritesForLayer(BlockLayer layer);
    // Drops the collision shape at once and every node that draws the block.
    void detach();

    std::string toString() const;

    // Mining and use by the local player. A dig tool turns diggable ground into this code.
    static constexpr uint16_t kDugCode = 519;
    static constexpr int32_t kCrackTag = 1;
    static constexpr int32_t kWobbleTag = 2;
    static constexpr uint8_t kMinedMessage = 11;
    static constexpr uint8_t kUseMessage = 21;

    // Times the mining of the layer with the tool (null: bare hands). Refused while mining runs, for a layer
    // that is not drawn and for a dig tool on dug ground.
    void startMining(BlockLayer layer, const Item* tool);
    // Stops the mining and clears the player's mining block and the avatar's mining item.
    void cancelMining();
    // Reports the mined layer (message 11) and applies the result the server will confirm.
    void finishMining(BlockLayer layer);
    // Containers, switches, changes and the other uses of the layer's item; a zone teleport is announced.
    void use(BlockLayer layer);
    void sendUse(BlockLayer layer, const ax::Value& value);
    bool isMining() const;
    // Null while nothing is mined.
    ax::FiniteTimeAction* getMiningAction() const { return miningAction; }

    WorldZone* getZone() const { return zone; }
    int16_t getX() const { return x; }
    int16_t getY() const { return y; }
    void setCoordinates(int16_t newX, int16_t newY)
    {
        x = newX;
        y = newY;
    }
    uint8_t getBase() const { return base; }
    uint16_t getBack() const { return back; }
    uint8_t getBackMod() const { return backMod; }
    uint16_t getFront() const { return front; }
    uint8_t getFrontMod() const { return frontMod; }
    bool isNatural() const { return natural; }
    uint8_t getLiquid() const { return liquid; }
    uint8_t getLiquidMod() const { return liquidMod; }
    Item* getBaseItem() const { return baseItem; }
    Item* getBackItem() const { return backItem; }
    Item* getFrontItem() const { return frontItem; }
    Item* getLiquidItem() const { return liquidItem; }
    bool isDirty() const { return dirty; }
    void setDirty(bool value) { dirty = value; }
    bool isRendering() const { return rendering; }
    void setRendering(bool value) { rendering = value; }
    uint8_t getWholeMask() const { return wholeMask; }
    uint8_t getBaseMask() const { return baseMask; }
    uint8_t getBackMask() const { return backMask; }
    uint8_t getBackModMask() const { return backModMask; }
    uint8_t getFrontMask() const { return frontMask; }
    uint8_t getFrontModMask() const { return frontModMask; }
    uint16_t getLiquidLevels() const { return liquidLevels; }
    Physical* getPhysical() const { return physical; }
    const ax::RetainedVector<ax::Node>& getSprites() const { return sprites; }
    const ax::RetainedVector<ax::Node>& getExtraNodes() const { return extraNodes; }

    // Scratch values of the light map.
    float lightRed = 0.0f;
    float lightGreen = 0.0f;
    float lightBlue = 0.0f;
    float lightLevel = 0.0f;
    bool lightSource = false;

private:
    BaseBlock(WorldZone* zone, int16_t x, int16_t y);

    static Item* lookUp(uint16_t code);
    static Item* lookUpIn(GameConfig* config, uint16_t code);
    // The item a back or front layer shows for its code and mod.
    static Item* resolveVariant(Item* item, uint8_t mod);
    void resolveBack(GameConfig* config);
    void resolveFront(GameConfig* config);
    void applyResolvedBack();
    void applyResolvedFront();
    void computeMasks(const std::array<BaseBlock*, 8>& neighbours);
    void updateLiquidFrom(BaseBlock* up, BaseBlock* right, BaseBlock* down, BaseBlock* left, bool recurse);
    // Without liquid to show and without nodes the renderer would only take away liquid sprites it lacks.
    bool drawsNoLiquid() const { return (!liquidItem || liquidMod == 0) && sprites.empty() && extraNodes.empty(); }
    void trimDiagonalFrontMask();
    void releasePhysical();
    BaseBlock* neighbourAt(int32_t dx, int32_t dy) const;
    // Stops and forgets the mining action only; the player's state is left alone.
    void dropMiningAction();
    void predictPickup(const Item* mined, uint8_t mod);

    WorldZone* zone;
    int16_t x;
    int16_t y;
    uint8_t base = 0;
    uint16_t back = 0;
    uint8_t backMod = 0;
    uint16_t front = 0;
    uint8_t frontMod = 0;
    bool natural = false;
    uint8_t liquid = 0;
    uint8_t liquidMod = 0;
    Item* baseItem = nullptr;
    Item* backItem = nullptr;
    Item* frontItem = nullptr;
    Item* liquidItem = nullptr;
    ax::RetainedVector<ax::Node> sprites;
    ax::RetainedVector<ax::Node> extraNodes;
    bool dirty = true;
    bool rendering = false;
    uint8_t wholeMask = 0;
    uint8_t baseMask = 0;
    uint8_t backMask = 0;
    uint8_t backModMask = 0;
    uint8_t frontMask = 0;
    uint8_t frontModMask = 0;
    uint16_t liquidLevels = 0;
    Physical* physical = nullptr;
    // Both retained: the crack or wobble, and the node it runs on.
    ax::FiniteTimeAction* miningAction = nullptr;
    ax::Node* miningTarget = nullptr;
};

}
