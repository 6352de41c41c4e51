/*
 * Keeps one zone cell's layers, its connection masks, liquid levels, collision shape and drawing
 * nodes in step with each other. A layer change stores code and mod, resolves the item, then
 * recomputes the masks here and in the eight neighbours, which queue their own redraws; front
 * changes also queue a physics rebuild. While the dirty flag is set these follow-ups are held
 * back, and refresh() catches up and clears it. Mining runs as a tagged action on a node, and
 * finishMining reports the layer to the server and changes the cell at once without waiting for an
 * answer.
 */
#include "world/BaseBlock.h"

#include <atomic>
#include <cmath>

#include <fmt/format.h>

#include "base/Log.h"
#include "base/Node.h"
#include "base/actions/CallFunc.h"
#include "base/actions/Repeat.h"
#include "base/actions/ScaleBy.h"
#include "base/actions/ScaleTo.h"
#include "base/actions/Sequence.h"
#include "base/events/EventDispatcher.h"
#include "render/WorldRenderer.h"
#include "base/AudioManager.h"
#include "base/ValueHelpers.h"
#include "world/EntityAnimatedAvatar.h"
#include "world/GameConfig.h"
#include "base/GameEvents.h"
#include "world/InventoryItem.h"
#include "world/MetaBlock.h"
#include "world/Player.h"
#include "world/WorldZone.h"
#include "world/physics/ChipmunkSpace.h"
#include "world/physics/Physical.h"

namespace kelvor {

namespace {

// Constructed minus destroyed blocks; only the constructor, the destructor and getLiveCount touch
// it.
std::atomic<int64_t> liveBlocks{0};

// Front codes whose mask goes through trimDiagonalFrontMask after it is built.
constexpr uint16_t kDiagonalTrimCodes[] = {599, 607, 678};

bool bit(uint8_t mask, int index)
{
    return (mask >> index) & 1u;
}

// An item always joins itself, which most neighbours are; that answer needs no name comparison.
bool connects(const Item* neighbourItem, const Item* item)
{
    return neighbourItem && (neighbourItem == item || neighbourItem->connectsTo(item));
}

BlockLayer layerOfSprite(const ax::Node* node);

}

// A new block starts dirty, so filling its layers triggers no neighbour updates, physics or sounds
// until refresh() has run.
BaseBlock::BaseBlock(WorldZone* zone, int16_t x, int16_t y) : zone(zone), x(x), y(y)
{
    ++liveBlocks;
}

// The block comes back autoreleased: a caller that keeps it must retain it before the pool drains.
BaseBlock* BaseBlock::create(WorldZone* zone, int16_t x, int16_t y)
{
    auto* block = new BaseBlock(zone, x, y);
    block->autorelease();
    return block;
}

int64_t BaseBlock::getLiveCount()
{
    return liveBlocks;
}

BaseBlock::~BaseBlock()
{
    // The wobble's callback holds a bare pointer to this block, so the action has to be stopped
    // before the block is gone.
    dropMiningAction();
    releasePhysical();
    sprites.clear();
    extraNodes.clear();
    --liveBlocks;
}

Item* BaseBlock::lookUp(uint16_t code)
{
    return lookUpIn(GameConfig::getCurrent(), code);
}

Item* BaseBlock::lookUpIn(GameConfig* config, uint16_t code)
{
    if (!config)
        return nullptr;
    Item* item = config->getItem(code);
    return item ? item : config->getItemOrUnknown(code);
}

// Each word holds a code in its low bits and a mod from bit 16 up. A second word of 0x00030200,
// for example, gives back 512 with backMod 3.
void BaseBlock::setFromBlockData(const ax::ValueVector& data, size_t cell)
{
    const auto first = uint32_t(data[3 * cell].asInt64());
    const auto second = uint32_t(data[3 * cell + 1].asInt64());
    const auto third = uint32_t(data[3 * cell + 2].asInt64());
    base = uint8_t(first & 0xF);
    liquid = uint8_t((first >> 8) & 0xFF);
    liquidMod = uint8_t((first >> 16) & 0x1F);
    back = uint16_t(second & 0xFFFF);
    backMod = uint8_t((second >> 16) & 0x1F);
    front = uint16_t(third & 0xFFFF);
    frontMod = uint8_t((third >> 16) & 0x1F);
    natural = third < kUserPlacedFrontMark;
    // One configuration serves the four lookups of the cell.
    GameConfig* config = GameConfig::getCurrent();
    baseItem = lookUpIn(config, base);
    liquidItem = lookUpIn(config, liquid);
    resolveBack(config);
    applyResolvedBack();
    resolveFront(config);
    applyResolvedFront();
}

// Picks the item that is really shown; item must not be null. For a Change item the mod is a
// one-based index into the base item's changeItems: mod 2 takes changeItems[1], while mod 0 or one
// past the end gives the base item. Starting from baseItem lets a variant that was already
// resolved be resolved again with another mod.
Item* BaseBlock::resolveVariant(Item* item, uint8_t mod)
{
    if (item->useChangeItem && mod != 0)
        return item->useChangeItem;
    if (item->mod != ItemMod::Change)
        return item;
    Item* changeBase = item->baseItem ? item->baseItem : item;
    if (mod != 0 && changeBase->changeItems.size() >= mod)
        return changeBase->changeItems[mod - 1];
    return changeBase;
}

void BaseBlock::refreshBack()
{
    resolveBack(GameConfig::getCurrent());
    applyResolvedBack();
}

void BaseBlock::resolveBack(GameConfig* config)
{
    Item* item = config ? config->getItem(back) : nullptr;
    if (!item) {
        // A code that no item has stays as the server sent it and shows as nothing.
        backItem = lookUpIn(config, back);
        return;
    }
    Item* effective = resolveVariant(item, backMod);
    // The code is replaced by the variant's own code while backMod stays, so later comparisons in
    // setItemAndMod are made against the resolved code.
    back = effective->code;
    backItem = effective;
}

// Neighbours are updated too because their masks depend on this cell's item and mod.
void BaseBlock::applyResolvedBack()
{
    if (dirty)
        return;
    updateNeighbourMasks();
    updateNeighbours();
}

void BaseBlock::refreshFront()
{
    resolveFront(GameConfig::getCurrent());
    applyResolvedFront();
}

void BaseBlock::resolveFront(GameConfig* config)
{
    Item* item = config ? config->getItem(front) : nullptr;
    if (!item) {
        // A code that no item has stays as the server sent it and shows as nothing.
        frontItem = lookUpIn(config, front);
        return;
    }
    // As with the back layer, the variant's code replaces the one that was set and frontMod is
    // kept.
    Item* effective = resolveVariant(item, frontMod);
    front = effective->code;
    frontItem = effective;
}

void BaseBlock::applyResolvedFront()
{
    if (dirty)
        return;
    updateNeighbourMasks();
    updateNeighbours();
    // The shape is only queued here; updatePhysics builds it later from whatever the front item is
    // by then.
    if (zone)
        zone->queueBlockPhysics(this);
    if (!frontItem || frontItem->sounds.empty())
        return;
    if (AudioManager* audio = AudioManager::getInstance())
        audio->playSoundAt(frontItem->getRandomSound(), getPosition(), 1.0f, 0.5f);
}

// Changes the code and keeps the layer's current mod; the base layer has none and passes 0.
void BaseBlock::setItem(BlockLayer layer, uint16_t code)
{
    switch (layer) {
    case BlockLayer::Back:
        setItemAndMod(layer, code, backMod);
        break;
    case BlockLayer::Front:
        setItemAndMod(layer, code, frontMod);
        break;
    case BlockLayer::Liquid:
        setItemAndMod(layer, code, liquidMod);
        break;
    default:
        setItemAndMod(layer, code, 0);
        break;
    }
}

// Setting a layer to what it already holds returns early, which avoids redraws, physics work and a
// repeated placing sound.
void BaseBlock::setItemAndMod(BlockLayer layer, uint16_t code, uint8_t mod)
{
    switch (layer) {
    case BlockLayer::Base:
        // The base code is stored in eight bits, so larger codes are refused instead of being cut
        // off. The mod is ignored for this layer.
        if (code > 0xFF || code == base)
            return;
        base = uint8_t(code);
        baseItem = lookUp(base);
        if (!dirty) {
            updateNeighbourMasks();
            updateNeighbours();
        }
        return;
    case BlockLayer::Back:
        if (code == back && mod == backMod)
            return;
        back = code;
        backMod = mod;
        refreshBack();
        return;
    case BlockLayer::Front:
        if (code == front && mod == frontMod)
            return;
        front = code;
        frontMod = mod;
        refreshFront();
        return;
    case BlockLayer::Liquid: {
        // Clamping comes before the comparison: with liquidMod at 5, a request for mod 9 of the
        // same liquid counts as no change.
        const uint8_t clamped = std::min(mod, kMaxLiquidMod);
        if (code > 0xFF || (code == liquid && clamped == liquidMod))
            return;
        liquid = uint8_t(code);
        liquidMod = clamped;
        liquidItem = lookUp(liquid);
        if (!dirty)
            updateLiquid(true);
        return;
    }
    default:
        return;
    }
}

// Back and front resolve their item again, since another mod can select another variant and with
// it another code.
void BaseBlock::setMod(BlockLayer layer, uint8_t mod)
{
    switch (layer) {
    case BlockLayer::Back:
        if (mod == backMod)
            return;
        backMod = mod;
        refreshBack();
        return;
    case BlockLayer::Front:
        if (mod == frontMod)
            return;
        frontMod = mod;
        refreshFront();
        return;
    case BlockLayer::Liquid:
        liquidMod = std::min(mod, kMaxLiquidMod);
        if (!dirty)
            updateLiquid(true);
        return;
    default:
        return;
    }
}

// Brings a filled cell into use. The masks are computed while dirty is still set, so no block
// render is queued from here; the physics that applyResolvedFront held back is queued now.
// Clearing the flag last makes later changes take effect immediately.
void BaseBlock::refresh()
{
    updateNeighbourMasks();
    if (zone)
        zone->queueBlockPhysics(this);
    dirty = false;
}

BaseBlock* BaseBlock::neighbourAt(int32_t dx, int32_t dy) const
{
    return zone ? zone->getBlock(int32_t(x) + dx, int32_t(y) + dy, false) : nullptr;
}

// Without a zone all eight entries are null, which computeMasks reads as joined on every side.
std::array<BaseBlock*, 8> BaseBlock::getNeighbours() const
{
    return zone ? zone->getNeighbourBlocks(x, y) : std::array<BaseBlock*, 8>{};
}

// Rows grow downwards, so the cell above has the smaller y.
BaseBlock* BaseBlock::getBlockAbove() const
{
    return neighbourAt(0, -1);
}

BaseBlock* BaseBlock::getBlockBelow() const
{
    return neighbourAt(0, 1);
}

BaseBlock* BaseBlock::getBlockLeft() const
{
    return neighbourAt(-1, 0);
}

BaseBlock* BaseBlock::getBlockRight() const
{
    return neighbourAt(1, 0);
}

// Does not call updateNeighbours, so a change spreads one ring of cells and stops instead of
// running through the zone.
void BaseBlock::updateNeighbourMasks()
{
    // The liquid levels read the same neighbours, so they are looked up once for both.
    const std::array<BaseBlock*, 8> neighbours = getNeighbours();
    updateLiquidFrom(neighbours[UP], neighbours[RIGHT], neighbours[DOWN], neighbours[LEFT], true);
    computeMasks(neighbours);
    // A block marked as rendering, a dirty one or one without a zone gets its new masks but no
    // render request.
    if (rendering || dirty || !zone)
        return;
    if (WorldRenderer* renderer = zone->getWorldRenderer())
        renderer->queueBlockRender(this);
}

// Builds every mask from the eight neighbours, with bit i standing for neighbour i. A neighbour
// that exists but has a null item in a layer does not join there, unlike a missing neighbour. With
// no neighbours at all, wholeMask, backMask and frontMask are 0xFF, baseMask is 0x0F and both mod
// masks are 0.
void BaseBlock::computeMasks(const std::array<BaseBlock*, 8>& neighbours)
{
    // The neighbours' layers are read first, all together, so that their loads overlap; the masks are
    // then built in locals, since stores into byte-sized members could alias every field read.
    const Item* bases[8];
    const Item* backs[8];
    const Item* fronts[8];
    uint8_t present = 0;
    uint8_t backModBits = 0;
    uint8_t frontModBits = 0;
    for (int i = 0; i < 8; ++i) {
        const BaseBlock* neighbour = neighbours[i];
        const auto flag = uint8_t(1u << i);
        if (!neighbour) {
            bases[i] = backs[i] = fronts[i] = nullptr;
            continue;
        }
        present |= flag;
        bases[i] = neighbour->baseItem;
        backs[i] = neighbour->backItem;
        fronts[i] = neighbour->frontItem;
        if (neighbour->backMod > 0)
            backModBits |= flag;
        if (neighbour->frontMod > 0)
            frontModBits |= flag;
    }
    // A missing neighbour counts as whole and joining in every layer.
    const auto absent = uint8_t(~present);
    uint8_t whole = absent;
    uint8_t baseBits = absent & 0xF;
    uint8_t backBits = absent;
    uint8_t frontBits = absent;
    for (int i = 0; i < 8; ++i) {
        const auto flag = uint8_t(1u << i);
        if (fronts[i] && fronts[i]->whole)
            whole |= flag;
        // The base layer joins only up, right, down and left, the first four bits.
        if (i < 4 && connects(bases[i], baseItem))
            baseBits |= flag;
        if (connects(backs[i], backItem))
            backBits |= flag;
        if (connects(fronts[i], frontItem))
            frontBits |= flag;
    }
    // The connector also joins a steam item on its right, whatever connectsTo says. A variant is
    // judged by the steam flag of its base item.
    if (front == kSteamConnectorCode && fronts[RIGHT]) {
        const Item* pipe = fronts[RIGHT]->baseItem ? fronts[RIGHT]->baseItem : fronts[RIGHT];
        if (pipe->steam)
            frontBits |= uint8_t(1u << RIGHT);
    }
    wholeMask = whole;
    baseMask = baseBits;
    backMask = backBits;
    backModMask = backModBits;
    frontMask = frontBits;
    frontModMask = frontModBits;
    // The trim reads and rewrites frontMask, so it has to follow the stores above.
    if (std::find(std::begin(kDiagonalTrimCodes), std::end(kDiagonalTrimCodes), front) != std::end(kDiagonalTrimCodes))
        trimDiagonalFrontMask();
}

// Keeps an up or down join only if the diagonal cell on each joined side is joined too. With up
// and right set but not up-right, 0x03 becomes 0x02.
void BaseBlock::trimDiagonalFrontMask()
{
    uint8_t m = frontMask;
    const bool right = bit(m, RIGHT);
    const bool left = bit(m, LEFT);
    if ((right && !bit(m, UP_RIGHT)) || (left && !bit(m, UP_LEFT)))
        m &= uint8_t(~(1u << UP));
    if ((right && !bit(m, DOWN_RIGHT)) || (left && !bit(m, DOWN_LEFT)))
        m &= uint8_t(~(1u << DOWN));
    const uint8_t orthogonal = m & 0xF;
    // If up or down is the one straight join left and a diagonal beside it is set, the whole mask
    // is cleared: up with up-right, 0x11, gives 0, while up alone, 0x01, stays.
    const bool onlyUp = orthogonal == (1u << UP) && (bit(m, UP_RIGHT) || bit(m, UP_LEFT));
    const bool onlyDown = orthogonal == (1u << DOWN) && (bit(m, DOWN_RIGHT) || bit(m, DOWN_LEFT));
    frontMask = onlyUp || onlyDown ? 0 : m;
}

void BaseBlock::updateNeighbours()
{
    for (BaseBlock* neighbour : getNeighbours())
        if (neighbour)
            neighbour->updateNeighbourMasks();
}

// With recurse the left and right cells are updated as well, but they are called without it, so
// two adjacent cells cannot keep updating each other.
void BaseBlock::updateLiquid(bool recurse)
{
    // A dry cell that draws nothing has only its levels to clear.
    if (liquid == 0 && !recurse && drawsNoLiquid()) {
        liquidLevels = 0;
        return;
    }
    // The levels of a dry cell are 0 whatever surrounds it, so no neighbours are looked up. The
    // call is still made because the renderer may have old liquid sprites to take away.
    if (liquid == 0 && !recurse) {
        updateLiquidFrom(nullptr, nullptr, nullptr, nullptr, false);
        return;
    }
    updateLiquidFrom(getBlockAbove(), getBlockRight(), getBlockBelow(), getBlockLeft(), recurse);
}

void BaseBlock::updateLiquidFrom(BaseBlock* up, BaseBlock* right, BaseBlock* down, BaseBlock* left, bool recurse)
{
    liquidLevels = 0;
    if (liquid != 0) {
        const BaseBlock* orthogonal[4] = {up, right, down, left};
        // Packs four bits per side, up lowest, then right, down and left. Liquid with mod 3 on the
        // right and mod 5 on the left gives 0x5030; a dry side adds 0.
        for (int i = 0; i < 4; ++i)
            if (orthogonal[i] && orthogonal[i]->liquid != 0)
                liquidLevels |= uint16_t((orthogonal[i]->liquidMod & 0xF) << (4 * i));
    }
    if (recurse) {
        if (left)
            left->updateLiquid(false);
        if (right)
            right->updateLiquid(false);
    }
    if (!zone)
        return;
    if (drawsNoLiquid())
        return;
    if (WorldRenderer* renderer = zone->getWorldRenderer())
        renderer->renderLiquid(this);
}

uint8_t BaseBlock::getNeighbourMask(BlockLayer layer) const
{
    switch (layer) {
    case BlockLayer::Base:
        return baseMask;
    case BlockLayer::Back:
        return backMask;
    case BlockLayer::Front:
        return frontMask;
    default:
        return 0;
    }
}

uint8_t BaseBlock::getLayerMod(BlockLayer layer) const
{
    switch (layer) {
    case BlockLayer::Back:
        return backMod;
    case BlockLayer::Front:
        return frontMod;
    case BlockLayer::Liquid:
        return liquidMod;
    default:
        return 0;
    }
}

uint16_t BaseBlock::getLayerCode(BlockLayer layer) const
{
    switch (layer) {
    case BlockLayer::Base:
        return base;
    case BlockLayer::Back:
        return back;
    case BlockLayer::Front:
        return front;
    case BlockLayer::Liquid:
        return liquid;
    default:
        return 0;
    }
}

Item* BaseBlock::getLayerItem(BlockLayer layer) const
{
    switch (layer) {
    case BlockLayer::Base:
        return baseItem;
    case BlockLayer::Back:
        return backItem;
    case BlockLayer::Front:
        return frontItem;
    case BlockLayer::Liquid:
        return liquidItem;
    default:
        return nullptr;
    }
}

ax::Vec2 BaseBlock::getPosition() const
{
    return WorldZone::blockToPoint(x, y);
}

namespace {

// A Decay item stops being opaque from mod 2 on; mod 0 and 1 still hide what is behind.
bool layerIsOpaque(const Item* item, uint8_t mod)
{
    return item && item->opaque && !(item->mod == ItemMod::Decay && mod >= 2);
}

}

bool BaseBlock::isBackOpaque() const
{
    return layerIsOpaque(backItem, backMod);
}

bool BaseBlock::isFrontOpaque() const
{
    return layerIsOpaque(frontItem, frontMod);
}

bool BaseBlock::isFrontWhole() const
{
    return frontItem && frontItem->whole;
}

// The front wins when both layers have a use.
BlockLayer BaseBlock::getUsableLayer() const
{
    if (front != 0 && frontItem && frontItem->useMask != 0)
        return BlockLayer::Front;
    if (back != 0 && backItem && backItem->useMask != 0)
        return BlockLayer::Back;
    return BlockLayer::None;
}

// A filled front layer that is not placeover refuses another front item, and refuses items of
// every layer if it is whole. So a back item can still go in behind a front that is not whole.
bool BaseBlock::canPlaceItem(const Item* item) const
{
    if (!item)
        return false;
    const bool frontPlaceover = frontItem && frontItem->placeover;
    if (front != 0 && !frontPlaceover && (item->layer == BlockLayer::Front || isFrontWhole()))
        return false;
    // A mounted item needs something behind it: a back item or a base code of at least 2.
    if (item->mounted && back == 0 && base < 2)
        return false;
    if (item->layer == BlockLayer::Back && back != 0)
        return backItem && backItem->placeover;
    return true;
}

// The cell holds the bottom left corner of the item, which extends right and up. An item 2 wide
// and 3 high at (10, 20) covers columns 10 to 11 and rows 18 to 20. Invulnerable items and
// entities count only with includeProtected.
bool BaseBlock::coversPoint(BlockLayer layer, int32_t px, int32_t py, bool includeProtected) const
{
    const Item* item = getLayerItem(layer);
    if (!item || getLayerCode(layer) == 0)
        return false;
    if (!includeProtected && (item->invulnerable || item->entity))
        return false;
    const int32_t dx = px - x;
    const int32_t dy = y - py;
    return dx >= 0 && dx < item->width && dy >= 0 && dy < item->height;
}

// Judged by the front item, or by the back item when the front is empty. The order of the tests
// matters: an item that is never fieldable, or a natural front that is protected only when placed,
// is free even inside a protected zone or a foreign field.
bool BaseBlock::isProtected() const
{
    const Item* item = front != 0 ? frontItem : backItem;
    if (!item || !zone)
        return false;
    if (item->fieldable == Fieldable::Never)
        return false;
    if (front != 0 && item->fieldable == Fieldable::Placed && natural)
        return false;
    if (zone->isProtectedZone() && !zone->isMember())
        return true;
    // An item with a field of its own is decided by ownership alone, and missing metadata counts
    // as not owned.
    if (item->fieldRadius > 0) {
        const MetaBlock* meta = zone->getMetaBlock(x, y);
        return !meta || !meta->isOwnedByPlayer();
    }
    for (const auto& [index, meta] : zone->getForceFields()) {
        // Fields of radius 1 or less do not reach other cells, and the player's own fields do not
        // block him.
        if (!meta->getItem() || meta->getItem()->fieldRadius <= 1 || meta->isOwnedByPlayer())
            continue;
        // Straight-line distance with the edge included: a field of radius 5 protects a cell 3
        // columns and 4 rows away.
        const float distance = std::hypot(float(meta->getX() - x), float(meta->getY() - y));
        if (distance <= float(meta->getItem()->fieldRadius))
            return true;
    }
    return false;
}

// The shape leaves the space before the block drops its reference, so the space does not keep a
// shape the block has given up.
void BaseBlock::releasePhysical()
{
    if (!physical)
        return;
    if (ChipmunkSpace* space = zone ? zone->getSpace() : nullptr)
        space->remove(physical);
    physical->release();
    physical = nullptr;
}

void BaseBlock::updatePhysics()
{
    ChipmunkSpace* space = zone ? zone->getSpace() : nullptr;
    const ShapeKind kind = frontItem ? frontItem->shapeKind : ShapeKind::None;
    if (kind == ShapeKind::None || !space) {
        releasePhysical();
        return;
    }
    if (physical) {
        // Taken out of the space while its shape and filter are changed; the end of the method
        // adds it again.
        space->remove(physical);
    } else {
        physical = Physical::create(this);
        physical->retain();
    }
    physical->useStaticBody();
    const ax::Vec2 centre = getPosition();
    // A cell is 80 units wide and getPosition gives its centre, so 40 less on both axes is the
    // corner from which larger items extend. A box 2 cells wide and 1 high has size 160 by 80 and
    // its centre at corner + (80, 40).
    const cpVect corner = cpv(centre.x - 40.0f, centre.y - 40.0f);
    const cpVect size = frontItem->tileable ? cpv(80, 80) : cpv(frontItem->width * 80.0, frontItem->height * 80.0);
    if (kind == ShapeKind::Box) {
        physical->setBox(size, cpvadd(corner, cpvmult(size, 0.5)));
    } else {
        const auto& outlines = GameConfig::getCurrent()->getShape(frontItem->shapeDefinition);
        if (outlines.empty()) {
            ax::logWarn("{}WARNING: Item {} has polygonal shape but no def\n", frontItem->name);
            // The shape is not in the space at this point, so releasing it is enough.
            physical->release();
            physical = nullptr;
            return;
        }
        std::vector<Physical::Polygon> polygons;
        polygons.reserve(outlines.size());
        for (const auto& outline : outlines) {
            Physical::Polygon& polygon = polygons.emplace_back();
            for (const ax::Vec2& point : outline)
                polygon.push_back(cpv(point.x, point.y));
        }
        // Mod 4 of a mirrored item means flipped and excludes rotation. Otherwise the low two bits
        // of the mod count quarter turns for Rotation items: mod 3 gives 270 degrees.
        const bool flipped = frontItem->isMirrored && frontMod == 4;
        const float angle = frontItem->mod == ItemMod::Rotation && !flipped ? float(frontMod & 3) * 90.0f : 0.0f;
        physical->setPolygons(polygons, size, corner, angle, flipped);
    }
    physical->setFilterBits(kCollisionBits);
    // Chipmunk does not collide shapes of the same nonzero group, so the blocks of one zone ignore
    // each other.
    physical->setFilterGroup(cpGroup(zone));
    space->add(physical);
}

void BaseBlock::addSprite(ax::Node* sprite)
{
    sprites.pushBack(sprite);
}

void BaseBlock::addNode(ax::Node* node)
{
    extraNodes.pushBack(node);
}

namespace {

// Sprites and extra nodes carry their layer renderer as user data; its block layer is the sprite's layer.
BlockLayer layerOfSprite(const ax::Node* node)
{
    return WorldRenderer::getLayerOfNode(node);
}

}

ax::Node* BaseBlock::getSpriteForLayer(BlockLayer layer) const
{
    for (ax::Node* sprite : sprites)
        if (layerOfSprite(sprite) == layer)
            return sprite;
    return nullptr;
}

// On equal z order the sprite added first wins.
ax::Node* BaseBlock::getTopSpriteForLayer(BlockLayer layer) const
{
    ax::Node* top = nullptr;
    for (ax::Node* sprite : sprites)
        if (layerOfSprite(sprite) == layer && (!top || sprite->getLocalZOrder() > top->getLocalZOrder()))
            top = sprite;
    return top;
}

// Removes the first sprite with the tag and leaves later ones with the same tag in place.
void BaseBlock::removeSpriteByTag(int32_t tag)
{
    for (size_t i = 0; i < sprites.size(); ++i) {
        ax::Node* sprite = sprites[i];
        if (sprite->getTag() != tag)
            continue;
        WorldRenderer::recycleNode(sprite);
        sprites.erase(i);
        return;
    }
}

// Both loops run backwards, so an erase shifts only entries already visited. Sprites go back to
// the renderer for reuse, while extra nodes are just taken off their parent.
void BaseBlock::removeSpritesForLayer(BlockLayer layer)
{
    for (size_t i = sprites.size(); i-- > 0;) {
        if (layer != BlockLayer::None && layerOfSprite(sprites[i]) != layer)
            continue;
        WorldRenderer::recycleNode(sprites[i]);
        sprites.erase(i);
    }
    for (size_t i = extraNodes.size(); i-- > 0;) {
        if (layer != BlockLayer::None && layerOfSprite(extraNodes[i]) != layer)
            continue;
        extraNodes[i]->removeFromParent();
        extraNodes.erase(i);
    }
}

void BaseBlock::detach()
{
    dropMiningAction();
    releasePhysical();
    removeSpritesForLayer(BlockLayer::None);
}

std::string BaseBlock::toString() const
{
    auto nameOf = [](const Item* item) { return item ? item->name : std::string(); };
    return fmt::format("<Block {}x{}: Base {}:{}, Back {}:{}:{}, Front {}:{}:{}:{}, Liquid {}:{}:{}>", x, y, base,
        nameOf(baseItem), back, nameOf(backItem), backMod, front, nameOf(frontItem), frontMod,
        natural ? "natural" : "user", liquid, nameOf(liquidItem), liquidMod);
}

// Mining and use.

namespace {

// Metal takes 1.8 times and stone 1.4 times the basic mining time.
float materialFactor(const Item* item)
{
    if (item->material == "metal")
        return 1.8f;
    return item->material == "stone" ? 1.4f : 1.0f;
}

// Messages number the layers one lower than BlockLayer does.
int32_t wireLayer(BlockLayer layer)
{
    return int32_t(layer) - 1;
}

}

// The pointer is compared as well as the tag, so another action with the same tag does not count.
// A finished action is no longer found on its node, which makes this false although both pointers
// are still held.
bool BaseBlock::isMining() const
{
    // An action whose node left the scene (the world renderer emptied its layers) no longer runs.
    return miningAction && miningTarget && miningTarget->getActionByTag(miningAction->getTag()) == miningAction;
}

void BaseBlock::startMining(BlockLayer layer, const Item* tool)
{
    if (isMining())
        return;
    // Lets go of an action that has ended or lost its node, since its references are still held.
    dropMiningAction();
    Item* item = getLayerItem(layer);
    WorldRenderer* renderer = zone ? zone->getWorldRenderer() : nullptr;
    if (!item || !renderer)
        return;
    const Player* player = Player::getCurrent();
    const float power = tool ? tool->power : 1.0f;
    const float speed = player ? player->getMiningSpeed() : 1.0f;
    // Stone mined with power 2 at speed 1 takes 1.4 * 0.5 / 2 = 0.35 seconds. The floor under the
    // divisor prevents a division by zero.
    float duration = materialFactor(item) * 0.5f / std::max(speed * power, 1.1920929e-7f);
    if (tool) {
        if (tool->action == ItemAction::Dig) {
            if (item->code == kDugCode)
                return;
            // Digging suits diggable items and is slow on others: 0.35 seconds becomes about 0.23
            // or 0.875.
            duration *= item->diggable ? 0.654f : 2.5f;
        }
        if (tool->useMask != 0)
            duration = std::clamp(duration, 0.4f, 999.0f);
    }
    ax::Node* sprite = getSpriteForLayer(layer);
    if (!sprite)
        return;
    ax::FiniteTimeAction* action = nullptr;
    if (item->opaque || item->whole) {
        action = renderer->generateMiningCracks(this, layer, duration);
        if (!action)
            return;
        action->setTag(kCrackTag);
        miningTarget = action->getTarget();
    } else {
        // One wobble lasts 0.12 + 0.03 = 0.15 seconds and only full rounds are run: 0.5 seconds
        // gives 3 rounds, or 0.45 seconds. ScaleTo ends each round at exactly 1; ScaleBy alone
        // would shrink the sprite further every time.
        const auto times = uint32_t(std::fabs(duration / 0.15f));
        ax::FiniteTimeAction* wobble = ax::Sequence::create({ax::ScaleBy::create(0.12f, 0.9f), ax::ScaleTo::create(0.03f, 1.0f)});
        action = ax::Sequence::create(
            {ax::Repeat::create(wobble, times), ax::CallFunc::create([this, layer] { finishMining(layer); })});
        action->setTag(kWobbleTag);
        sprite->runAction(action);
        miningTarget = sprite;
    }
    miningAction = action;
    // Action and node are retained so that isMining and dropMiningAction can use them after the
    // scene has let them go.
    miningAction->retain();
    if (miningTarget)
        miningTarget->retain();
}

// The fields are cleared before anything is stopped, so a nested call finds nothing left to drop.
// The two references are released last because stopping may remove the other owners of the action
// and the node.
void BaseBlock::dropMiningAction()
{
    ax::FiniteTimeAction* action = miningAction;
    ax::Node* target = miningTarget;
    miningAction = nullptr;
    miningTarget = nullptr;
    if (target && action) {
        if (action->getTag() == kCrackTag) {
            // The crack node exists only for the mining and is removed with its action. The wobble
            // runs on the block's own sprite, which stays and gets its scale back in case it was
            // stopped halfway.
            target->removeFromParent();
        } else {
            target->stopAction(action);
            target->setScale(1.0f);
        }
    }
    if (target)
        target->release();
    if (action)
        action->release();
}

void BaseBlock::cancelMining()
{
    dropMiningAction();
    Player* player = Player::getCurrent();
    if (!player)
        return;
    player->setMiningBlock(nullptr);
    if (EntityAnimatedHuman* avatar = player->getAvatar())
        avatar->setMiningItem(nullptr);
}

// Mining state is cleared first, even when the layer has become empty in the meantime and there is
// nothing to report.
void BaseBlock::finishMining(BlockLayer layer)
{
    // Clearing the player's mining block may let go of the last reference but this one.
    retain();
    cancelMining();
    const Item* item = getLayerItem(layer);
    if (item && getLayerCode(layer) != 0) {
        // Code and mod are read and sent before the cell changes. A variant is reported as its
        // base item with the mod, the same pair that resolveVariant starts from.
        const uint8_t mod = layer == BlockLayer::Base ? 0 : getLayerMod(layer);
        const Item* reported = item->baseItem ? item->baseItem : item;
        if (zone)
            zone->send(kMinedMessage, ax::ValueVector{ax::Value(int32_t(x)), ax::Value(int32_t(y)),
                ax::Value(wireLayer(layer)), ax::Value(int32_t(reported->code)), ax::Value(int32_t(mod))});
        const Player* player = Player::getCurrent();
        const InventoryItem* active = player ? player->getActiveItem() : nullptr;
        // The tool is the item active now, not the one startMining was given. Dug ground leaves
        // kDugCode behind and predicts no pickup.
        if (active && active->getItem()->action == ItemAction::Dig && item->diggable) {
            setItemAndMod(layer, kDugCode, 0);
        } else {
            setItemAndMod(layer, 0, 0);
            predictPickup(item, mod);
        }
    }
    release();
}

// The server's inventory update corrects the guess later.
void BaseBlock::predictPickup(const Item* mined, uint8_t mod)
{
    // A decayed item yields its decay item once its mod is above 0.
    Item* picked = mined->mod == ItemMod::Decay && mod != 0 ? mined->decayInventoryItem : mined->inventoryItem;
    Player* player = Player::getCurrent();
    if (!picked || !player)
        return;
    // The mod of a Stack item is its count: mod 3 gives 3 pieces, while 0 and 1 both give one.
    const int64_t quantity = mined->mod == ItemMod::Stack && mod >= 2 ? mod : 1;
    player->addToInventory(picked, quantity);
}

void BaseBlock::sendUse(BlockLayer layer, const ax::Value& value)
{
    if (zone)
        zone->send(kUseMessage,
            ax::ValueVector{ax::Value(int32_t(x)), ax::Value(int32_t(y)), ax::Value(wireLayer(layer)), value});
}

void BaseBlock::use(BlockLayer layer)
{
    const Item* item = getLayerItem(layer);
    if (!item || !zone)
        return;
    if (item->hasUse(ItemUse::Protected)) {
        const MetaBlock* meta = zone->getMetaBlock(x, y);
        // On an item with metadata of another owner only a public use goes through, and only as a
        // message; the local effects below are skipped.
        if (meta && !meta->isOwnedByPlayer()) {
            if (item->hasUse(ItemUse::Public))
                sendUse(layer, ax::Value::Null);
            return;
        }
    }
    if (item->hasUse(ItemUse::ZoneTeleport)) {
        zone->getEventDispatcher()->dispatchCustomEvent(GameEvents::playerDidActivateZoneTeleport, this);
        return;
    }
    static constexpr ItemUse kServerUses[] = {ItemUse::Container, ItemUse::Geck, ItemUse::Composter,
        ItemUse::Expiator, ItemUse::Warmth, ItemUse::Switch, ItemUse::Other};
    // Sends one message however many of these uses the item has.
    if (std::any_of(std::begin(kServerUses), std::end(kServerUses), [item](ItemUse use) { return item->hasUse(use); }))
        sendUse(layer, ax::Value::Null);
    const auto change = item->use.find("change");
    if (change == item->use.end() || change->second.getType() != ax::Value::Type::MAP)
        return;
    const ax::ValueMap& settings = change->second.asValueMap();
    GameConfig* config = GameConfig::getCurrent();
    const Item* changed = config ? config->getItemByName(ax_util::getString(settings, "name", "")) : nullptr;
    if (!changed)
        return;
    // The cell changes at once, before the server is told. Clamping precedes the narrowing, so a
    // mod value of 300 becomes 255 and does not wrap to 44.
    setItemAndMod(layer, changed->code, uint8_t(std::clamp<int64_t>(ax_util::getInt(settings, "mod value", 0), 0, 255)));
    sendUse(layer, ax::Value::Null);
}

}
