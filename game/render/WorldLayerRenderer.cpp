/*
 * Draws one layer of the block grid as pooled quads in a masked sprite batch. renderBlock gives
 * back the block's old sprites for the layer, chooses the item and passes it to renderItem, which
 * stacks background, main, border and shadow pieces through addSprite. addSprite swaps in a depth
 * variant, may hand the job to another renderer whose batch holds the frame's texture, then cuts
 * and places the quad. Each pooled sprite carries its renderer in its user data, so it can go back
 * to the right free list even after such a hand-over.
 */
#include "render/WorldLayerRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "2d/sprites/SpriteFrame.h"
#include "2d/sprites/SpriteFrameCache.h"
#include "2d/sprites/Sprite.h"
#include "base/Log.h"
#include "base/actions/DelayTime.h"
#include "base/actions/MoveBy.h"
#include "base/actions/Repeat.h"
#include "base/actions/RepeatForever.h"
#include "base/actions/Sequence.h"
#include "render/MaskedSprite.h"
#include "render/MaskedSpriteBatchNode.h"
#include "render/WorldRenderer.h"
#include "base/NodeHelpers.h"
#include "base/ValueHelpers.h"
#include "world/BaseBlock.h"
#include "world/GameConfig.h"
#include "world/WorldZone.h"

namespace kelvor {

namespace {

// A missing frame gives an empty rectangle instead of a failure.
ax::Rect frameRectNamed(const char* name)
{
    ax::SpriteFrame* frame = ax::SpriteFrameCache::getInstance()->findFrame(name);
    return frame ? frame->getRect() : ax::Rect();
}

// Chooses one of several frames, or null from an empty list so that the caller can fall back to a
// single frame. Sprite wraps mod around the list: 7 of 5 frames gives index 2. Stack moves on one
// frame for every 5 of mod and stays on the last: 12 gives index 2. Other kinds vary by position,
// and the double modulo keeps p = -1 of 3 frames at index 2. The first two branches rely on mod
// not being negative.
template <typename T>
T* pick(const std::vector<T*>& list, ItemMod kind, int32_t mod, int32_t p)
{
    if (list.empty())
        return nullptr;
    const int32_t count = int32_t(list.size());
    if (kind == ItemMod::Sprite)
        return list[size_t(mod % count)];
    if (kind == ItemMod::Stack)
        return list[size_t(std::min(count - 1, mod / 5))];
    return list[size_t(((p % count) + count) % count)];
}

}

// Wraps into 0 to divisor - 1 where the plain remainder would be negative: -1 with divisor 4 gives
// 3. The divisor must be above zero.
int32_t WorldLayerRenderer::positiveMod(int32_t value, int32_t divisor)
{
    return ((value % divisor) + divisor) % divisor;
}

WorldLayerRenderer* WorldLayerRenderer::create(BlockLayer layer, MaskedSpriteBatchNode* batchNode)
{
    auto* renderer = new WorldLayerRenderer();
    if (!renderer->initWithBatchNode(layer, batchNode)) {
        delete renderer;
        return nullptr;
    }
    renderer->autorelease();
    return renderer;
}

// Fails without a batch node. The zone is taken once here, so depthVariant keeps using the zone
// that was current at this moment.
bool WorldLayerRenderer::initWithBatchNode(BlockLayer newLayer, MaskedSpriteBatchNode* node)
{
    if (!init() || !node)
        return false;
    layer = newLayer;
    batchNode = node;
    zone = WorldZone::getCurrent();
    ax::SpriteFrameCache* frames = ax::SpriteFrameCache::getInstance();
    shadowFrame = frames->findFrame("borders/whole-shadow");
    deepFrame = frames->findFrame("borders/earth-deep");
    sideMaskRect = frameRectNamed("masks/earth-deep-side");
    opaqueMaskRect = frameRectNamed(MaskedSprite::kOpaqueMask);
    addChild(batchNode);
    return true;
}

WorldLayerRenderer::~WorldLayerRenderer() = default;

// Takes a hidden sprite from the free list, or makes one and puts it in the batch when the list is
// empty. A reused sprite comes back still hidden; addSprite shows it once it is placed.
MaskedSprite* WorldLayerRenderer::obtainSprite()
{
    if (freeList.empty()) {
        MaskedSprite* sprite = MaskedSprite::create(batchNode->getTexture(), batchNode->getMaskTexture());
        if (!sprite)
            return nullptr;
        // leaveOut and addSprite read this to return the sprite to the renderer that made it.
        sprite->setUserData(this);
        sprite->setMaskRect(opaqueMaskRect);
        batchNode->addChild(sprite);
        return sprite;
    }
    MaskedSprite* sprite = freeList.back();
    // Keeps the sprite alive while it leaves the free list; the autorelease below balances it.
    sprite->retain();
    freeList.erase(freeList.size() - 1);
    // Undoes what the last user may have left: flips, the framed scale, tint, opacity, tag and
    // mask. Position, rotation, anchor point and texture rectangle are not reset because addSprite
    // sets them each time it places a sprite.
    sprite->setFlippedX(false);
    sprite->setFlippedY(false);
    sprite->setScale(1.0f);
    sprite->setColor(ax::Color3B::WHITE);
    sprite->setOpacity(255);
    sprite->setTag(0);
    sprite->setMaskRect(opaqueMaskRect);
    sprite->setMaskRotation(0);
    sprite->autorelease();
    return sprite;
}

MaskedSprite* WorldLayerRenderer::obtainMaskedSprite(const ax::Rect& maskRect, uint8_t maskRotation)
{
    MaskedSprite* sprite = obtainSprite();
    if (!sprite)
        return nullptr;
    sprite->setMaskRect(maskRect);
    sprite->setMaskRotation(maskRotation);
    return sprite;
}

// Hides the sprite but leaves it in the batch for reuse. A sprite whose parent is another batch,
// or that clear has already removed, is ignored. Hand a sprite back only once, since a second
// entry in the list would give it to two users.
void WorldLayerRenderer::recycleSprite(MaskedSprite* sprite)
{
    if (!sprite || sprite->getParent() != batchNode)
        return;
    // A jiggle repeats forever and would go on moving the sprite in its next block.
    if (sprite->getTag() == kJiggleTag)
        sprite->stopAllActions();
    sprite->setVisible(false);
    freeList.pushBack(sprite);
}

void WorldLayerRenderer::clear()
{
    if (!biome)
        return;
    // The free sprites are children of the batch, so the list has to be emptied too; otherwise
    // obtainSprite would hand out sprites that no longer have a parent.
    freeList.clear();
    batchNode->removeAllChildrenWithCleanup(true);
}

// Finds the first alternative renderer whose batch uses the frame's texture, because a batch draws
// from one texture. The frame must not be null.
WorldLayerRenderer* WorldLayerRenderer::findAltRenderer(ax::SpriteFrame* frame) const
{
    for (WorldLayerRenderer* renderer : altRenderers)
        if (renderer->batchNode->getTexture() == frame->getTexture())
            return renderer;
    return nullptr;
}

ax::SpriteFrame* WorldLayerRenderer::depthVariant(ax::SpriteFrame* frame, int16_t y) const
{
    if (!frame || !zone)
        return frame;
    const auto* variants = zone->getDepthSprites(frame->getName());
    if (!variants)
        return frame;
    ax::SpriteFrame* chosen = frame;
    // The last variant that is not deeper than y wins, so the list has to run from shallow to
    // deep. With variants at 100 and 300, y = 250 takes the one for 100, and y = 50 keeps the
    // original frame.
    for (const auto& [depth, variant] : *variants)
        if (depth <= double(y) && variant)
            chosen = variant;
    return chosen;
}

// Evens out a surface: a cell exactly one level above two equal side neighbours is drawn at their
// level, so 4 between 3 and 3 becomes 3. Level 1 between two empty sides drops to 0 only if there
// is liquid below; otherwise the last shallow layer stays visible. The neighbour levels are packed
// four bits each.
int32_t WorldLayerRenderer::liquidLevel(const BaseBlock* block, int32_t value) const
{
    const uint16_t levels = block->getLiquidLevels();
    int32_t level = value;
    const int32_t right = (levels >> 4) & 15;
    const int32_t below = (levels >> 8) & 15;
    const int32_t left = (levels >> 12) & 15;
    if ((level > 1 || below > 0) && level == right + 1 && right == left)
        level = right;
    return level;
}

// Handles a sprite that has no frame to show. The result is non-null only when the block still
// holds the sprite.
MaskedSprite* WorldLayerRenderer::leaveOut(BaseBlock* block, MaskedSprite* sprite)
{
    if (!sprite)
        return nullptr;
    sprite->setVisible(false);
    // A sprite the block holds goes back with the block's others; any other is reclaimed now, or every
    // redraw of a block with a missing frame would leave one more hidden quad in the batch.
    if (block->getSprites().contains(sprite))
        return sprite;
    if (auto* owner = static_cast<WorldLayerRenderer*>(sprite->getUserData()))
        owner->recycleSprite(sprite);
    return nullptr;
}

// Places one frame for a block and returns the sprite, or null, so callers check before they tint
// it. A null sprite means one is taken from the pool; a given one may be swapped, so use the
// result and not the argument. The meaning of value depends on placement: a side, a tile index,
// quarter turns or degrees. With attach the block keeps the sprite, which lets renderBlock clear
// it on the next redraw.
MaskedSprite* WorldLayerRenderer::addSprite(BaseBlock* block, MaskedSprite* sprite, ax::SpriteFrame* frame,
    bool spread, bool alignLeft, uint8_t placement, int32_t value, int32_t z, bool attach)
{
    frame = depthVariant(frame, block->getY());
    // Besides a foreign texture, z 0 pieces can be sent away as well, which lets another batch
    // draw the backgrounds.
    if (frame && (frame->getTexture() != batchNode->getTexture() || (z == 0 && zeroZRouting))) {
        if (WorldLayerRenderer* other = findAltRenderer(frame)) {
            if (sprite && sprite->getParent() != other->batchNode) {
                // A sprite of this batch cannot be drawn by the other one, so only its mask moves
                // on to a sprite from the other renderer's pool.
                const ax::Rect maskRect = sprite->getMaskRect();
                const uint8_t maskRotation = sprite->getMaskRotation();
                if (auto* owner = static_cast<WorldLayerRenderer*>(sprite->getUserData()))
                    owner->recycleSprite(sprite);
                sprite = other->obtainMaskedSprite(maskRect, maskRotation);
            }
            // One hop only: the found renderer places the sprite itself.
            const bool routing = other->zeroZRouting;
            other->zeroZRouting = false;
            MaskedSprite* placed = other->addSprite(block, sprite, frame, spread, alignLeft, placement, value, z, attach);
            other->zeroZRouting = routing;
            return placed;
        }
        // The set of names limits the warning to once per frame, or each redraw would log it
        // again.
        if (frame->getTexture() != batchNode->getTexture() && unroutedFrames.insert(frame->getName()).second)
            ax::logWarn("{}[WorldLayerRenderer] {}: No alt renderer found for frame {}\n", getName(), frame->getName());
    }
    if (!frame)
        return leaveOut(block, sprite);
    if (!sprite)
        sprite = obtainSprite();
    if (!sprite)
        return nullptr;

    int32_t cellX = block->getX();
    int32_t cellY = block->getY();
    // Sides 1 to 4 mean the cell below, right, above and left; other values stay in the block's
    // own cell. Block y grows downward here.
    if (placement == kPlaceSide) {
        static constexpr int32_t dx[] = {0, 0, 1, 0, -1};
        static constexpr int32_t dy[] = {0, 1, 0, -1, 0};
        const int32_t side = value >= 1 && value <= 4 ? value : 0;
        cellX += dx[side];
        cellY += dy[side];
    }
    // The centre of the cell, with y turned over: block (2, 3) lies at 2.5 and -3.5 block sizes.
    ax::Vec2 anchor((float(cellX) + 0.5f) * kBlockSize, (-float(cellY) - 0.5f) * kBlockSize);

    const ax::Rect rect = frame->getRect();
    const ax::Size untrimmed = frame->getUntrimmedSize();
    const ax::Vec2 offset = frame->getOffset();
    // m and t are the transparent margins trimmed off on each side: an image 80 wide stored as 60
    // has m = 10.
    const float m = (untrimmed.width - rect.size.width) / 2;
    const float t = (untrimmed.height - rect.size.height) / 2;
    float rotation = 0;
    if (placement == kPlaceQuarterTurns)
        rotation = float(value * 90);
    else if (placement == kPlaceRotation)
        rotation = float(value);
    // Quarter turns 0 to 3 rotate; 4 comes out as a full turn and is used for the mirrored,
    // unrotated image.
    const bool flipped = placement == kPlaceQuarterTurns && value == 4;
    const int32_t angle = positiveMod(int32_t(rotation), 360);

    ax::Rect texture = rect;
    int32_t column = 0;
    int32_t row = 0;
    // Cuts the untrimmed image into block-sized sub-tiles. A spread frame takes its sub-tile from
    // the cell's position, so neighbouring blocks join into one large picture: two blocks wide,
    // cell 5 and cell -1 both show column 1. Tiling takes it from value instead: index 5 in a grid
    // of 3 by 2 is column 2, row 1.
    if (spread || placement == kPlaceTiling) {
        const int32_t cx = std::max(int32_t(std::ceil(untrimmed.width / kBlockSize)), 1);
        const int32_t cy = std::max(int32_t(std::ceil(untrimmed.height / kBlockSize)), 1);
        if (placement == kPlaceTiling) {
            column = positiveMod(value, cx);
            row = positiveMod(value / cx, cy);
        } else {
            // Turned by a quarter, the image's columns run along the world's y axis, so the cell
            // coordinates swap.
            const bool swapped = angle == 90 || angle == 270;
            column = positiveMod(swapped ? cellY : cellX, cx);
            row = positiveMod(swapped ? cellX : cellY, cy);
        }
        // The sub-tile is measured from where the untrimmed image would start on the sheet, then
        // clipped to the stored rectangle, as pixels outside it do not belong to this frame. A
        // sub-tile wholly inside the trimmed margin ends with zero size.
        const ax::Rect sub(rect.origin.x - (m + offset.x) + float(column) * untrimmed.width / float(cx),
            rect.origin.y - (t + offset.y) + float(row) * untrimmed.height / float(cy), untrimmed.width / float(cx),
            untrimmed.height / float(cy));
        const float left = std::max(sub.getMinX(), rect.getMinX());
        const float top = std::max(sub.getMinY(), rect.getMinY());
        const float right = std::min(sub.getMaxX(), rect.getMaxX());
        const float bottom = std::min(sub.getMaxY(), rect.getMaxY());
        texture = ax::Rect(left, top, std::max(right - left, 0.0f), std::max(bottom - top, 0.0f));
        // The sprite is centred on what clipping left over, so it moves by half the loss: 10 cut
        // from the left shifts it 5 to the right.
        if (placement == kPlaceTiling)
            anchor += ax::Vec2(((sub.getMinX() < left ? left - sub.getMinX() : 0) -
                                   (sub.getMaxX() > right ? sub.getMaxX() - right : 0)) / 2,
                ((sub.getMaxY() > bottom ? sub.getMaxY() - bottom : 0) -
                    (sub.getMinY() < top ? top - sub.getMinY() : 0)) / 2);
    }

    // The liquid's cut below keeps its place: the level lowers the top, the cell's bottom stays.
    const ax::Size tile = texture.size;
    if (layer == BlockLayer::Liquid) {
        const uint16_t levels = block->getLiquidLevels();
        // The surface is lowered only while the lowest four bits are zero; otherwise the cell is
        // drawn full. Level 3 keeps the bottom 0.6 of a block and moves the centre down by 0.2,
        // which leaves the lower edge in place.
        if ((levels & 15) == 0) {
            const int32_t level = std::clamp(liquidLevel(block, value), 0, 5);
            const float height = float(level) / 5.0f * kBlockSize;
            texture = ax::Rect(texture.origin.x, texture.getMaxY() - std::min(height, texture.size.height),
                texture.size.width, std::min(height, texture.size.height));
            anchor.y -= (kBlockSize - height) / 2;
        }
        // Packs sub-tile and liquid code into the tag: column 1, row 2 and code 100 give 66148.
        sprite->setTag(column * 65536 + row * 256 + block->getLiquid());
        sprite->setOpacity(block->getLiquid() == 192 ? 192 : 222);
    }

    const bool offsetSkipped = (layer == BlockLayer::Base && !spread) || placement == kPlaceTiling;
    if (!offsetSkipped) {
        // A spread sprite draws one block's sub-tile, margins and offset already taken out: it grows from
        // its cell only by what the sub-tile exceeds a block.
        const bool subTile = spread;
        // An image larger than a block grows up, and with alignLeft to the right, from its cell:
        // two blocks wide, it moves half a block right. The vector is rotated first so that a
        // quarter turn swaps width and height, and the absolute values keep the growth direction
        // the same at every turn.
        const ax::Vec2 a = ax_util::rotateVector(subTile
                ? ax::Vec2((tile.width - kBlockSize) / 2, (tile.height - kBlockSize) / 2)
                : ax::Vec2((rect.size.width - kBlockSize) / 2 + m, (rect.size.height - kBlockSize) / 2 + t),
            rotation);
        const ax::Vec2 o = subTile ? ax::Vec2() : ax_util::rotateVector(offset, rotation);
        anchor.y += std::abs(a.y) - o.y;
        if (alignLeft)
            anchor.x += flipped ? std::abs(a.x) - o.x : std::abs(a.x) + o.x;
    }

    // renderBlock moves the anchor point of its plugs and obtainSprite does not reset it, so a
    // reused sprite needs this.
    sprite->setAnchorPoint(ax::Vec2(0.5f, 0.5f));
    sprite->setTextureRect(texture);
    sprite->setPosition(anchor);
    sprite->setRotation(rotation);
    sprite->setFlippedX(flipped);
    sprite->setVisible(true);
    if (sprite->getLocalZOrder() != z)
        batchNode->reorderChild(sprite, z);
    if (attach)
        block->addSprite(sprite);
    return sprite;
}

// Redraws this layer of a block from nothing. Giving the old sprites back first lets the new ones
// reuse them, and also empties the layer when one of the early returns follows.
void WorldLayerRenderer::renderBlock(BaseBlock* block)
{
    block->removeSpritesForLayer(layer);
    Item* item = nullptr;
    uint8_t mod = 0;
    switch (layer) {
    case BlockLayer::Base: {
        item = block->getBaseItem();
        const uint8_t code = block->getBase();
        const bool plugged = code == 7 || code == 8;
        if (plugged) {
            GameConfig* config = GameConfig::getCurrent();
            // A missing config gives a null frame, for which addSprite returns null, so the plug
            // is simply left out.
            ax::SpriteFrame* plug = config ? config->getSpriteFrame(code == 7 ? "base/maw-plug" : "base/pipe-plug") : nullptr;
            if (MaskedSprite* sprite = addSprite(block, nullptr, plug, false, true, kPlaceNone, 0, 12, true))
                sprite->setAnchorPoint(ax::Vec2(0.5f, code == 7 ? 0.7f : 0.65f));
        }
        // Base codes 5 to 8 are drawn even behind an opaque back or front; other base blocks would
        // be hidden there and are skipped.
        if ((code < 5 || code > 8) && (block->isBackOpaque() || block->isFrontOpaque()))
            return;
        break;
    }
    case BlockLayer::Back:
        if (block->isFrontOpaque())
            return;
        item = block->getBackItem();
        mod = block->getBackMod();
        break;
    case BlockLayer::Front:
        item = block->getFrontItem();
        mod = block->getFrontMod();
        break;
    case BlockLayer::Liquid:
        mod = block->getLiquidMod();
        if (mod == 0)
            return;
        item = block->getLiquidItem();
        break;
    case BlockLayer::None:
        return;
    }
    if (!item) {
        ax::logWarn("{}[WorldLayerRenderer] {}: Null item at block {}, {}\n", getName(), block->getX(), block->getY());
        return;
    }
    if (item->visible && item->code != 0)
        renderItem(block, item, mod);
}

// Builds the item's picture from back to front by z. The order of the calls matters where a later
// step reads an earlier result, as the external borders do with the background and main frames.
void WorldLayerRenderer::renderItem(BaseBlock* block, Item* item, uint8_t mod)
{
    const uint8_t neighbours = block->getNeighbourMask(layer);
    const int32_t z0 = item->spriteZ;
    const int32_t p = block->getX() + block->getY();
    const ItemMod kind = item->mod;
    // The item's kind is passed on as the placement, so the ItemMod values and the kPlace
    // constants must keep the same numbers.
    const uint8_t placement = uint8_t(kind);

    ax::SpriteFrame* background = pick(item->backgroundFrames, kind, mod, p);
    if (!background)
        background = item->backgroundFrame;
    // Lifts the main pieces by one z when there is a background under them.
    const int32_t withBackground = background ? 1 : 0;
    if (background)
        addSprite(block, nullptr, background, layer == BlockLayer::Base || item->tileable || item->center, true,
            kind == ItemMod::Rotation ? kPlaceQuarterTurns : kPlaceNone, mod, 0, true);

    const bool small = item->width <= 1 && item->height <= 1;
    // spriteZ counts only above a floor of 2, or 3 for a larger item that does not tile. A 2 by 1
    // item with spriteZ 0 gets 3, and 4 over a background.
    const int32_t z = std::max(z0, item->tileable || small ? 2 : 3);

    const auto& animated = item->animationContinuity[neighbours & 15];
    if (!animated.empty() && !animated.back().frames.empty()) {
        const ContinuityPiece& piece = animated.back();
        if (MaskedSprite* sprite = addSprite(block, nullptr, piece.frames.front(), true, true, kPlaceRotation,
                piece.rotation, z + 2 + withBackground, true)) {
            // Capped before narrowing, since 300 would otherwise wrap to 44.
            sprite->setOpacity(uint8_t(std::min<uint32_t>(item->animationContinuityOpacity, 255)));
            sprite->setTag(45 - int32_t(layer));
        }
    }

    ax::SpriteFrame* mainFrame = nullptr;
    const auto& continuity = item->spriteContinuity[neighbours & 15];
    // The whole table is searched, not just this neighbour mask: an item with continuity pieces
    // but none for this mask shows no main sprite instead of falling back to its plain frame.
    const bool hasContinuity = std::any_of(item->spriteContinuity.begin(), item->spriteContinuity.end(),
        [](const std::vector<ContinuityPiece>& list) { return !list.empty(); });
    if (!item->animationFrames.empty()) {
        if (MaskedSprite* sprite = addSprite(block, nullptr, item->animationFrames.front(), false, true, placement,
                mod, 3, true)) {
            sprite->setTag(48 - int32_t(layer));
            sprite->setColor(item->animationColor);
        }
    } else if (!hasContinuity) {
        mainFrame = pick(item->spriteFrames, kind, mod, p);
        if (!mainFrame)
            mainFrame = item->spriteFrame;
        if (mainFrame) {
            MaskedSprite* sprite = addSprite(block, nullptr, mainFrame, item->tileable, !item->center, placement, mod,
                z + withBackground, true);
            if (sprite) {
                sprite->setColor(item->spriteColor);
                if (item->maskFrame)
                    sprite->setMaskRect(item->maskFrame->getRect());
                if (item->specialPlacement == SpecialPlacement::Framed)
                    sprite->setScale(0.875f);
                if (item->jiggle > 0)
                    startJiggle(sprite, item->jiggle);
                // Runs after the item's own mask is set, because decay beyond the first stage
                // replaces that mask.
                if (kind == ItemMod::Decay && mod > 0)
                    addDecay(block, item, mod, sprite);
            }
        }
    } else if (!continuity.empty() && continuity.back().frame) {
        const ContinuityPiece& piece = continuity.back();
        if (MaskedSprite* sprite = addSprite(block, nullptr, piece.frame, true, true, kPlaceRotation, piece.rotation,
                z + withBackground, true)) {
            sprite->setFlippedX(piece.flipX);
            sprite->setFlippedY(piece.flipY);
        }
    }

    if (std::any_of(item->borderContinuity.begin(), item->borderContinuity.end(),
            [](const std::vector<ContinuityPiece>& list) { return !list.empty(); })) {
        // Borders go on the sides without a matching neighbour, hence the inverted mask:
        // neighbours 5 uses entry 10. Entry 16 holds the corner pieces, which are turned to each
        // inner corner angle.
        addContinuitySprites(block, item->borderContinuity[~neighbours & 15], item->borderContinuityColor, 255);
        if (WorldRenderer* world = WorldRenderer::getCurrent())
            addCornerSprites(block, item->borderContinuity[16], world->getInnerCornerAngles(neighbours),
                item->borderContinuityColor, 255);
    }

    if (item->specialPlacement != SpecialPlacement::None)
        addSpecialSprites(block, item);

    // Takes the frame actually drawn where one is known. With animation or continuity pieces
    // mainFrame is still null, so the item's single frame stands in.
    if (!item->borderExternalFrames.empty())
        addExternalBorders(block, item, neighbours, background ? background : mainFrame ? mainFrame : item->spriteFrame);
    addShadows(block, item, neighbours);
    if (item->hasUse(ItemUse::Sign))
        addSignText(block, item);
}

// Lets the item's texture spill over its open edges into the next cells, cut to shape by a border
// mask that varies with the position. Nothing is drawn without a mask or a frame.
void WorldLayerRenderer::addExternalBorders(BaseBlock* block, Item* item, uint8_t neighbours, ax::SpriteFrame* frame)
{
    const int32_t count = int32_t(item->borderExternalFrames.size());
    ax::SpriteFrame* mask = item->borderExternalFrames[size_t(positiveMod(block->getX() + block->getY(), count))];
    if (!mask || !frame)
        return;
    struct Side {
        int bit;
        uint8_t maskRotation;
        int32_t side;
    };
    // The last number is a side for kPlaceSide and must match the direction table in addSprite.
    static constexpr Side sides[] = {{BaseBlock::UP, 2, 3}, {BaseBlock::RIGHT, 3, 2}, {BaseBlock::DOWN, 0, 1},
        {BaseBlock::LEFT, 1, 4}};
    const std::array<BaseBlock*, 8> around = block->getNeighbours();
    for (const Side& side : sides) {
        if (neighbours & (1 << side.bit))
            continue;
        BaseBlock* next = around[size_t(side.bit)];
        // A side gets a border if it is open in the whole mask, or if the neighbour's front item
        // has a lower spriteZ and so lies beneath this one.
        const bool open = !(block->getWholeMask() & (1 << side.bit));
        const bool lower = next && next->getFrontItem() && next->getFrontItem()->spriteZ < item->spriteZ;
        if (!open && !lower)
            continue;
        // Because the frame is spread, its sub-tile is chosen by the neighbouring cell, and the
        // pattern runs on across the edge.
        if (MaskedSprite* sprite = obtainMaskedSprite(mask->getRect(), side.maskRotation))
            addSprite(block, sprite, frame, true, false, kPlaceSide, side.side, item->spriteZ, true);
    }
}

// Front items get a single edge shadow. Base and back items get the deeper ones, but only if they
// are opaque and not covered by an opaque item in the layer over them. Liquids get none.
void WorldLayerRenderer::addShadows(BaseBlock* block, Item* item, uint8_t neighbours)
{
    if (layer == BlockLayer::Front) {
        if (item->borderShadow && !(neighbours & 1))
            if (MaskedSprite* sprite = addSprite(block, nullptr, shadowFrame, true, true, kPlaceNone, 0, 5, true))
                sprite->setOpacity(140);
        return;
    }
    if (layer != BlockLayer::Base && layer != BlockLayer::Back)
        return;
    const Item* over = layer == BlockLayer::Base ? block->getBackItem() : block->getFrontItem();
    if (!item->opaque || (over && over->opaque))
        return;
    addWholenessShadows(block);
    BaseBlock* above = block->getBlockAbove();
    if (!above)
        return;
    const std::array<BaseBlock*, 8> around = block->getNeighbours();
    const Item* aboveFront = above->getFrontItem();
    BaseBlock* aboveLeft = around[BaseBlock::UP_LEFT];
    BaseBlock* aboveRight = around[BaseBlock::UP_RIGHT];
    const Item* leftFront = aboveLeft ? aboveLeft->getFrontItem() : nullptr;
    const Item* rightFront = aboveRight ? aboveRight->getFrontItem() : nullptr;
    const bool aboveShadow = aboveFront && aboveFront->shadow;
    // An item wider than one block reaches right from its cell, so one standing up and to the left
    // also shades this block.
    if (aboveShadow || (leftFront && leftFront->shadow && leftFront->width > 1)) {
        if (MaskedSprite* sprite = addSprite(block, nullptr, deepFrame, true, true, kPlaceNone, 0, 5, true))
            sprite->setOpacity(140);
        // Adds a masked strip in the cell to the left, where the front item above it casts no
        // shadow. If the deep frame is missing, leaveOut returns the masked sprite to its pool.
        if (leftFront && !leftFront->shadow)
            if (MaskedSprite* sprite = addSprite(block, obtainMaskedSprite(sideMaskRect, 2), deepFrame, true, true,
                    kPlaceSide, 4, 5, true))
                sprite->setOpacity(140);
    }
    if (aboveFront && aboveFront->width < 2 && rightFront && !rightFront->shadow)
        if (MaskedSprite* sprite = addSprite(block, obtainMaskedSprite(sideMaskRect, 0), deepFrame, true, true,
                kPlaceSide, 2, 5, true))
            sprite->setOpacity(140);
}

// Bobs three times at 0.2 seconds each, then rests for 3, a cycle of 3.6 seconds. A jiggle of 2
// lifts by a tenth of a block. The moves are relative, so the sprite must already be in position.
void WorldLayerRenderer::startJiggle(MaskedSprite* sprite, float jiggle)
{
    const ax::Vec2 lift(0.0f, jiggle * 0.05f * kBlockSize);
    auto* bob = ax::Sequence::createWithTwoActions(ax::MoveBy::create(0.1f, lift), ax::MoveBy::create(0.1f, -lift));
    auto* cycle = ax::Sequence::createWithTwoActions(ax::Repeat::create(bob, 3), ax::DelayTime::create(3.0f));
    sprite->runAction(ax::RepeatForever::create(cycle));
    sprite->setTag(kJiggleTag);
}

void WorldLayerRenderer::addContinuitySprites(BaseBlock* block, const std::vector<ContinuityPiece>& pieces,
    const ax::Color3B& colour, uint8_t opacity)
{
    // Pieces stack upward from z 10 in list order; those without a frame use up no z.
    int32_t z = 10;
    for (const ContinuityPiece& piece : pieces) {
        if (!piece.frame)
            continue;
        if (MaskedSprite* sprite = addSprite(block, nullptr, piece.frame, true, true, kPlaceRotation, piece.rotation,
                z++, true)) {
            sprite->setColor(colour);
            sprite->setOpacity(opacity);
        }
    }
}

// Draws every piece that has a frame once for each angle, all at z 10.
void WorldLayerRenderer::addCornerSprites(BaseBlock* block, const std::vector<ContinuityPiece>& pieces,
    const std::vector<uint16_t>& angles, const ax::Color3B& colour, uint8_t opacity)
{
    for (const ContinuityPiece& piece : pieces) {
        if (!piece.frame)
            continue;
        for (uint16_t angle : angles) {
            if (MaskedSprite* sprite = addSprite(block, nullptr, piece.frame, true, true, kPlaceRotation, angle, 10,
                    true)) {
                sprite->setColor(colour);
                sprite->setOpacity(opacity);
            }
        }
    }
}

// ---- Decay and whole-border shadows ----

void WorldLayerRenderer::addDecay(BaseBlock* block, Item* item, uint8_t mod, MaskedSprite* mainSprite)
{
    // Stage 1 lays an overlay chosen by material; later stages cut the main sprite with a mask and
    // draw a matching border.
    GameConfig* config = GameConfig::getCurrent();
    if (!config)
        return;
    const int32_t x = block->getX();
    const int32_t y = block->getY();
    // The corner block has no spread to divide by; it takes the first overlay.
    const int32_t q = x + y == 0 ? 0 : (x + 1) * (y + 1) / (x + y) + x + y;
    // The variant follows from the position, so a redraw picks the same one. Block (3, 5) gives q
    // = 24 / 8 + 8 = 11, which is index 3 of 4 frames.
    if (mod == 1) {
        const std::vector<ax::SpriteFrame*>& frames = config->getDecayFrames(item->material);
        if (!frames.empty())
            addSprite(block, nullptr, frames[size_t(positiveMod(q, int32_t(frames.size())))], false, false, kPlaceNone,
                0, 0, true);
        return;
    }
    const auto& groups = config->getDecaySingle();
    if (groups.empty())
        return;
    const std::vector<std::string>& group = groups[size_t(positiveMod(q, int32_t(groups.size())))];
    if (group.empty())
        return;
    // Stage 2 takes the first name and later stages move along the group, staying on its last:
    // stage 9 in a group of 3 uses index 2. mod must be at least 2 here, which the return for
    // stage 1 ensures for renderItem's calls.
    const std::string& name = group[std::min(size_t(mod - 2), group.size() - 1)];
    if (ax::SpriteFrame* mask = ax::SpriteFrameCache::getInstance()->findFrame("masks/" + name))
        mainSprite->setMaskRect(mask->getRect());
    if (MaskedSprite* border = addSprite(block, nullptr, config->getSpriteFrame("mask_borders/" + name), false, true,
            kPlaceNone, 0, 3, true))
        border->setOpacity(192);
}

// Draws faint edges and corners from item 2's border table, whichever item the block holds. The
// sprites are made by the backAccents renderer, so they belong to its batch and pool and not to
// this layer's.
void WorldLayerRenderer::addWholenessShadows(BaseBlock* block)
{
    const uint8_t whole = block->getWholeMask();
    GameConfig* config = GameConfig::getCurrent();
    WorldRenderer* world = WorldRenderer::getCurrent();
    const Item* earth = config ? config->getItem(2) : nullptr;
    WorldLayerRenderer* accents = world ? world->getLayer("backAccents") : nullptr;
    if (whole == 0 || !earth || !accents)
        return;
    const bool any = std::any_of(earth->borderWholeness.begin(), earth->borderWholeness.end(),
        [](const std::vector<ContinuityPiece>& list) { return !list.empty(); });
    if (!any)
        return;
    // The whole mask is used as it is, unlike the inverted neighbour mask in renderItem, so pieces
    // go on the sides whose bit is set.
    accents->addContinuitySprites(block, earth->borderWholeness[whole & 15], ax::Color3B::WHITE, 80);
    accents->addCornerSprites(block, earth->borderWholeness[16], world->getOuterCornerAngles(whole),
        ax::Color3B::WHITE, 80);
}

}
