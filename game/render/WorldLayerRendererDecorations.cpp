/*
 * Draws what some items show besides their main frame: pictures in frames, crests, clock hands,
 * moving machine parts and the writing on signs. addSpecialSprites picks a helper by the item's
 * placement; the helpers get their sprites through addDecoration or addSprite and then colour,
 * shift or animate them. What differs from block to block comes from the block's metadata, the
 * zone's machine lists or the block's own coordinates. Sign text takes another path: its labels
 * and letter borders are ordinary nodes, put on the signs layer and registered with the block
 * beside its sprites.
 */
#include "render/WorldLayerRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "2d/sprites/SpriteFrame.h"
#include "2d/sprites/Sprite.h"
#include "ui/LabelLetter.h"
#include "base/Log.h"
#include "base/actions/MoveBy.h"
#include "base/actions/Repeat.h"
#include "base/actions/RepeatForever.h"
#include "base/actions/RotateBy.h"
#include "base/actions/Sequence.h"
#include "render/MaskedSprite.h"
#include "render/MaskedSpriteBatchNode.h"
#include "render/WorldRenderer.h"
#include "gui/MultiLabel.h"
#include "base/NodeHelpers.h"
#include "base/ValueHelpers.h"
#include "world/BaseBlock.h"
#include "world/GameConfig.h"
#include "world/MetaBlock.h"
#include "world/WorldZone.h"

namespace kelvor {

namespace {

struct ClockHand {
    const char* name;
    float secondsPerTurn;
    int32_t z;
};

// Both rates fit a day of 1200 seconds: a minute hand turns once in 1200 / 24 = 50 seconds, an
// hour hand once in 1200 / 2 = 600. The z values must differ, since addClockSprites tells the
// hands apart by them.
constexpr ClockHand kClockHands[] = {{"minute", 50.0f, 9}, {"hour", 600.0f, 10}};

ax::RepeatForever* turning(float seconds, float angle)
{
    return ax::RepeatForever::create(ax::RotateBy::create(seconds, angle));
}

// A key that is missing or holds no string gives white, which as a tint leaves the sprite's own
// colours as they are.
ax::Color3B colourAt(const ax::ValueMap& data, const std::string& key)
{
    const auto found = data.find(key);
    if (found == data.end() || found->second.getType() != ax::Value::Type::STRING)
        return ax::Color3B::WHITE;
    return ax_util::color3BFromHexString(found->second.asString());
}

// The text cut to at most the cap, on a code point boundary.
std::string cappedText(const std::string& text, size_t cap)
{
    if (text.size() <= cap)
        return text;
    // text[end] is the first byte left out. If it continues a character, the cut moves back to
    // that character's lead byte and drops the whole of it: with a cap of 256 and a three-byte
    // character at bytes 255 to 257, end goes from 256 to 255 and 255 bytes remain.
    size_t end = cap;
    while (end > 0 && (uint8_t(text[end]) & 0xc0) == 0x80)
        --end;
    return text.substr(0, end);
}

}

// addSprite is called even without a frame, because it has its own handling for that case. The
// result is null whenever the frame is missing, so callers can test the pointer alone before they
// move or colour the sprite.
MaskedSprite* WorldLayerRenderer::addDecoration(BaseBlock* block, const std::string& frameName, int32_t z,
    uint8_t placement, int32_t value)
{
    GameConfig* config = GameConfig::getCurrent();
    ax::SpriteFrame* frame = config ? config->getSpriteFrame(frameName) : nullptr;
    MaskedSprite* sprite = addSprite(block, nullptr, frame, false, true, placement, value, z, true);
    return frame ? sprite : nullptr;
}

void WorldLayerRenderer::addSpecialSprites(BaseBlock* block, Item* item)
{
    switch (item->specialPlacement) {
    case SpecialPlacement::Framed:
        addFramedSprites(block, item);
        break;
    case SpecialPlacement::Crest:
        addCrestSprites(block);
        break;
    case SpecialPlacement::Clock:
        addClockSprites(block, item);
        break;
    // Machines show their parts too; the item code decides what a unique item or machine adds.
    case SpecialPlacement::Machine:
    case SpecialPlacement::Unique:
        addUniqueSprites(block, item);
        break;
    case SpecialPlacement::None:
        break;
    }
}

// Each of the first four entries of "sprites" is placed by its index as a number of quarter turns.
// A malformed entry is skipped without moving the others, so entry 2 keeps its place even if entry
// 1 is no map.
void WorldLayerRenderer::addFramedSprites(BaseBlock* block, Item* item)
{
    const auto found = item->config.find("sprites");
    if (found != item->config.end() && found->second.getType() == ax::Value::Type::VECTOR) {
        const ax::ValueVector& sides = found->second.asValueVector();
        for (size_t i = 0; i < std::min<size_t>(sides.size(), 4); ++i) {
            if (sides[i].getType() != ax::Value::Type::MAP)
                continue;
            const ax::ValueMap& side = sides[i].asValueMap();
            const auto frames = side.find("frames");
            if (frames != side.end() && frames->second.getType() == ax::Value::Type::STRING)
                addDecoration(block, frames->second.asString(), 10, kPlaceQuarterTurns, int32_t(i));
        }
    }
    if (item->code != 797)
        return;
    // The wear is chosen from the position, so a redraw gives the same look again. A block at (3,
    // 4) has p = 7: three quarter turns and an opacity of 150 + 1 = 151.
    const int32_t p = block->getX() + block->getY();
    if (MaskedSprite* distress = addDecoration(block, "furniture/painting-distress", 9, kPlaceQuarterTurns,
            positiveMod(p, 4)))
        distress->setOpacity(uint8_t(150 + positiveMod(p, 3)));
}

// The crest is built from the block's metadata: "c1" to "c4" colour the four corners, "s" names
// the symbol's frame and "sc" colours it. The corners lie at z 10, the back at 11 and the symbol
// at 12. Without metadata nothing is drawn; without a symbol the frame still is.
void WorldLayerRenderer::addCrestSprites(BaseBlock* block)
{
    const MetaBlock* meta = zone ? zone->getMetaBlock(block->getX(), block->getY()) : nullptr;
    if (!meta)
        return;
    const ax::ValueMap& data = meta->getData();
    const ax::Vec2 lift(0.0f, 60.0f);
    static constexpr const char* corners[] = {"upper-left", "upper-right", "lower-left", "lower-right"};
    for (int n = 1; n <= 4; ++n) {
        MaskedSprite* corner = addDecoration(block, fmt::format("signs/crests/frame-{}", corners[n - 1]), 10);
        if (!corner)
            continue;
        corner->setColor(colourAt(data, fmt::format("c{}", n)));
        corner->setPosition(corner->getPosition() + lift);
        corner->setScale(1.1f);
    }
    if (MaskedSprite* back = addDecoration(block, "signs/crests/frame-back", 11)) {
        back->setPosition(back->getPosition() + lift);
        back->setScale(0.9f);
    }
    const auto symbol = data.find("s");
    if (symbol == data.end() || symbol->second.getType() != ax::Value::Type::STRING)
        return;
    if (MaskedSprite* sprite = addDecoration(block, symbol->second.asString(), 12)) {
        sprite->setColor(colourAt(data, "sc"));
        sprite->setPosition(sprite->getPosition() + lift);
        sprite->setScale(0.9f);
    }
}

void WorldLayerRenderer::addClockSprites(BaseBlock* block, Item* item)
{
    const float t = zone ? zone->getTimeOfDay() : 0.0f;
    for (const ClockHand& hand : kClockHands) {
        MaskedSprite* sprite = addDecoration(block, fmt::format("{}-{}-hand", item->name, hand.name), hand.z);
        if (!sprite)
            continue;
        const bool minute = hand.z == kClockHands[0].z;
        // t counts in days, so the minute hand turns once per 1/24 and the hour hand once per 1/2.
        // At t = 0.3125, half past seven, the minute hand has 0.0208333 * 24 * 360 = 180 degrees
        // and the hour hand 0.3125 * 2 * 360 = 225.
        const float angle = minute ? std::fmod(t, 1.0f / 24.0f) * 24.0f * 360.0f : std::fmod(t, 0.5f) * 2.0f * 360.0f;
        // The hand pivots a tenth of its height above its lower end. Moving the anchor from the
        // middle, 0.5, to 0.1 would raise the picture by 0.4 of its height, which the later shift
        // of the position takes back.
        sprite->setAnchorPoint(ax::Vec2(0.5f, 0.1f));
        sprite->setRotation(angle);
        sprite->setPosition(sprite->getPosition() - ax::Vec2(0.0f, 0.4f * sprite->getContentSize().height));
        sprite->runAction(turning(hand.secondsPerTurn, 360.0f));
        // Every sprite here that runs an action needs this tag, or it would go back to the pool
        // still turning and show that under the next block that gets it.
        sprite->setTag(kActionTag);
    }
    if (item->code != 761)
        return;
    // The two gears turn in opposite directions at z 5, behind the front at z 6; the hands at 9
    // and 10 stay above both.
    for (int gear = 1; gear <= 2; ++gear) {
        MaskedSprite* sprite = addDecoration(block, fmt::format("furniture/clock-giant-gear-large-{}", gear), 5);
        if (!sprite)
            continue;
        sprite->runAction(turning(0.83334f, gear == 1 ? 360.0f : -360.0f));
        sprite->setTag(kActionTag);
    }
    addDecoration(block, "furniture/clock-giant-front", 6);
}

// The zone lists a machine's installed parts as item codes under the given key. They are stacked
// in list order from firstZ: a step of -1 from 8 puts them at 8, 7, 6, each behind the one before.
// Parts named in turningParts turn only while the block's front mod is not zero; otherwise they
// are drawn at rest.
void WorldLayerRenderer::addMachineParts(BaseBlock* block, const char* key, int32_t firstZ, int32_t zStep,
    const std::vector<TurningPart>& turningParts)
{
    GameConfig* config = GameConfig::getCurrent();
    if (!zone || !config)
        return;
    const ax::ValueMap& machines = zone->getMachines();
    const auto found = machines.find(key);
    if (found == machines.end() || found->second.getType() != ax::Value::Type::VECTOR)
        return;
    const bool running = block->getFrontMod() != 0;
    int32_t z = firstZ;
    for (const ax::Value& value : found->second.asValueVector()) {
        const int32_t code = value.asInt(-1);
        // The range is tested before the cast, since 65536 + 886 would otherwise wrap to 886 and
        // show the wrong part. The default of -1 makes a value that is no number fail the same
        // test.
        Item* part = code >= 0 && code <= 0xffff ? config->getItem(uint16_t(code)) : nullptr;
        if (!part)
            continue;
        MaskedSprite* sprite = addSprite(block, nullptr, part->spriteFrame, false, true, kPlaceNone, 0, z, true);
        // Only parts the configuration knows use up a z, so an unknown code leaves no gap in the
        // stack.
        z += zStep;
        if (!sprite || !part->spriteFrame || !running)
            continue;
        for (const TurningPart& turningPart : turningParts) {
            if (turningPart.code != part->code)
                continue;
            sprite->runAction(turning(turningPart.seconds, turningPart.angle));
            sprite->setTag(kActionTag);
        }
    }
}

void WorldLayerRenderer::addUniqueSprites(BaseBlock* block, Item* item)
{
    const int32_t x = block->getX();
    const int32_t y = block->getY();
    const bool running = block->getFrontMod() != 0;
    switch (item->code) {
    // The picture depends on the position alone and so survives redraws. A block at (5, 9) gives
    // 14 mod 12 + 1 = image 3; being odd, x leaves it unflipped.
    case 754:
        if (MaskedSprite* image =
                addDecoration(block, fmt::format("furniture/daguerreotype-image-{}", positiveMod(x + y, 12) + 1), 3)) {
            image->setScale(0.6f);
            image->setFlippedX(x % 2 == 0);
            image->setPosition(image->getPosition() + ax::Vec2(-40.0f, -40.0f));
        }
        break;
    // Two pictures stand side by side, one chosen by the sum of the coordinates and one by their
    // product, so that they mostly differ: at (5, 9) they are image 3 and image 45 mod 12 + 1 =
    // 10.
    case 755:
        if (MaskedSprite* image =
                addDecoration(block, fmt::format("furniture/daguerreotype-image-{}", positiveMod(x + y, 12) + 1), 4)) {
            image->setFlippedX(y % 2 == 0);
            image->setPosition(image->getPosition() + ax::Vec2(20.0f, 0.0f));
        }
        if (MaskedSprite* image =
                addDecoration(block, fmt::format("furniture/daguerreotype-image-{}", positiveMod(x * y, 12) + 1), 3)) {
            image->setFlippedX(x % 2 == 0);
            image->setPosition(image->getPosition() + ax::Vec2(-20.0f, 0.0f));
        }
        break;
    // The porthole shows contents only if the metadata has a "c" entry; its colour tints the
    // window.
    case 811: {
        const MetaBlock* meta = zone ? zone->getMetaBlock(x, y) : nullptr;
        if (!meta || !meta->getData().count("c"))
            break;
        if (MaskedSprite* window = addDecoration(block, "containers/barrel-porthole-full", 3)) {
            window->setColor(colourAt(meta->getData(), "c"));
            window->setOpacity(212);
        }
        break;
    }
    case 863:
        if (!running)
            break;
        if (MaskedSprite* piston = addDecoration(block, "mechanical/winepress-piston", 0)) {
            // The piston drops 56 quickly and rises by the same amount slowly. The two moves must
            // cancel out, or it would drift a little with each repeat.
            const ax::Vec2 stroke(0.0f, -56.0f);
            piston->runAction(ax::RepeatForever::create(ax::Sequence::createWithTwoActions(
                ax::MoveBy::create(0.15f, stroke), ax::MoveBy::create(1.0f, -stroke))));
            piston->setTag(kActionTag);
        }
        break;
    case 880:
        addMachineParts(block, "p", 8, -1, {{886, 0.25f, 360.0f}, {887, 0.5f, -360.0f}});
        break;
    case 894:
        addMachineParts(block, "c", 2, 1, {{899, 0.25f, 360.0f}});
        break;
    case 927:
        addMachineParts(block, "r", 2, 1, {{929, 0.25f, 360.0f}});
        break;
    case 1003:
        addMachineParts(block, "e", 8, -1, {{1006, 0.25f, 360.0f}});
        break;
    case 1010:
        if (MaskedSprite* spinner = addDecoration(block, "hell/dish-spinner", 5)) {
            spinner->runAction(turning(0.25f, 360.0f));
            spinner->setTag(kActionTag);
        }
        break;
    default:
        break;
    }
}

// Falls back to this renderer when there is no current world renderer or no signs layer, so
// callers can use the result without a test. The cast is needed because the method is const while
// the result gets children.
WorldLayerRenderer* WorldLayerRenderer::signsRenderer() const
{
    WorldRenderer* world = WorldRenderer::getCurrent();
    WorldLayerRenderer* signs = world ? world->getLayer("signs") : nullptr;
    return signs ? signs : const_cast<WorldLayerRenderer*>(this);
}

// The front sprite has to be drawn already, because its width limits the lines. First the labels
// are made and measured, then they are placed from the top down around the item's middle, since
// the start depends on the height of all of them.
void WorldLayerRenderer::addSignText(BaseBlock* block, Item* item)
{
    const MetaBlock* meta = zone ? zone->getMetaBlock(block->getX(), block->getY()) : nullptr;
    ax::Node* frontSprite = block->getTopSpriteForLayer(BlockLayer::Front);
    if (!meta || !frontSprite)
        return;
    struct Style {
        bool counter;
        float maxScale;
        float spacing;
        float gap;
        float reduction;
    };
    const bool counterSign = item->code == 399 || item->code == 916;
    const bool letters = item->code == 919;
    const Style style = counterSign ? Style{true, 1.0f, 0.0f, -1.0f, 0.1f}
                        : letters   ? Style{false, 1.2f, 10.0f, 1.0f, 0.0f}
                                    : Style{false, 1.0f, 0.0f, 1.0f, 0.0f};
    const float available = frontSprite->getContentSize().width - 40.0f;
    // A colour with full green, white among them, is replaced by near-black.
    const ax::Color3B colour = item->color.g == 255 ? ax::Color3B(10, 10, 10) : item->color;
    const ax::ValueMap& data = meta->getData();

    std::vector<MultiLabel*> lines;
    float total = 0.0f;
    for (const char* key : {"t", "t1", "t2", "t3", "t4"}) {
        const auto found = data.find(key);
        if (found == data.end() || found->second.getType() != ax::Value::Type::STRING)
            continue;
        MultiLabel* label = MultiLabel::create(kSignFont, cappedText(found->second.asString(), kMaxSignText));
        if (!label)
            continue;
        label->setAdditionalKerning(style.spacing * label->getFontScale());
        const float width = label->getContentSize().width;
        // Shrinks a line that is too wide and caps a short one at maxScale. With a front sprite
        // 240 wide, 200 are available: a label of 250 gets fit 0.8 and scale 0.8 * 0.925 = 0.74.
        // An empty line has no width to divide by.
        const float fit = width > 0.0f ? std::min(style.maxScale, available / width) : style.maxScale;
        label->setScale((fit - style.reduction) * 0.925f);
        label->setColor(colour);
        total += label->getContentSize().height + style.gap;
        lines.push_back(label);
    }
    // A sign without any text line shows no counter either.
    if (lines.empty())
        return;

    WorldLayerRenderer* signs = signsRenderer();
    auto attach = [&](ax::Node* node, int32_t z) {
        // WorldRenderer reads a node's user data as its layer renderer, so it must hold exactly
        // this pointer type.
        node->setUserData(signs);
        signs->addChildWithZOrder(node, z);
        block->addNode(node);
    };
    // Block rows count downwards while the world's y grows upwards: block (2, 3) has its middle at
    // (200, -280).
    const ax::Vec2 centre((float(block->getX()) + 0.5f) * kBlockSize, (-float(block->getY()) - 0.5f) * kBlockSize);
    const float x = centre.x + float(item->width - 1) * 40.0f;
    float y = centre.y + float(item->height - 1) * 40.0f + total / 2 - 15.0f;
    if (style.counter) {
        const auto found = data.find("vc");
        const int64_t count = found == data.end() ? 0 : found->second.asInt64(0);
        if (MultiLabel* counter = MultiLabel::create(kSignFont, std::to_string(count))) {
            counter->setColor(ax::Color3B(255, 221, 10));
            counter->setAnchorPoint(ax::Vec2(0.5f, 1.0f));
            counter->setScale(0.8f);
            counter->setPosition(ax::Vec2(centre.x + (float(item->width) * 0.5f - 0.39f) * kBlockSize, centre.y));
            attach(counter, 5);
        }
        y += 8.0f;
    }
    for (MultiLabel* label : lines) {
        label->setPosition(ax::Vec2(x, y));
        y -= label->getContentSize().height + style.gap;
        // The label must have its position and scale by now, as the borders are computed from its
        // transform.
        if (letters)
            addLetterBorders(label, signs, block);
        attach(label, 5);
    }
}

// Puts a frame behind each letter. The borders are children of the signs layer at z 4, not of the
// label at z 5, so letter positions are carried over into the layer's coordinates by hand.
void WorldLayerRenderer::addLetterBorders(MultiLabel* label, WorldLayerRenderer* signs, BaseBlock* block)
{
    GameConfig* config = GameConfig::getCurrent();
    ax::SpriteFrame* frame = config ? config->getSpriteFrame("signs/mechanical-letter-border") : nullptr;
    if (!frame)
        return;
    const ax::AffineTransform toLayer = label->get2DTransformToParent();
    const int32_t length = label->getStringLength();
    for (int32_t i = 0; i < length; ++i) {
        ax::LabelLetter* letter = label->getLetter(i);
        if (!letter)
            continue;
        letter->setColor(label->getColor());
        ax::Sprite* border = ax::Sprite::createWithSpriteFrame(frame);
        if (!border)
            continue;
        const ax::Vec2 at = letter->getPosition();
        // With a scale of 0.5 and tx = 100, a letter at x = 40 in the label lands at 0.5 * 40 +
        // 100 = 120 in the layer.
        border->setPosition(ax::Vec2(toLayer.a * at.x + toLayer.c * at.y + toLayer.tx,
            toLayer.b * at.x + toLayer.d * at.y + toLayer.ty));
        border->setColor(ax::Color3B(60, 55, 50));
        const ax::Size size = letter->getContentSize();
        const ax::Size own = border->getContentSize();
        if (own.width > 0 && own.height > 0) {
            // Stretches the border to the letter plus a fixed margin: a letter 30 wide with a
            // border frame 100 wide gives (30 + 20) / 100 = 0.5.
            border->setScaleX((size.width + 20.0f) / own.width);
            border->setScaleY((size.height + 15.0f) / own.height);
        }
        border->setUserData(signs);
        signs->addChildWithZOrder(border, 4);
        block->addNode(border);
    }
}

}
