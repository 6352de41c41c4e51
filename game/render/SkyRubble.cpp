/*
 * Lays a strip of hills long enough for the zone's whole width: two rows of a repeated ground tile
 * with randomly picked hills and accents over them. build() works in the strip's own unscaled
 * units and runs once, so the scale factor must be set before the strip enters the scene or
 * onAdded() is called. The hills draw from the sky's generator, and the number of draws depends on
 * the strip's length.
 */
#include "render/SkyRubble.h"

#include "2d/sprites/SpriteFrame.h"
#include "base/Director.h"
#include "base/Log.h"
#include "render/SkyRenderer.h"
#include "world/WorldZone.h"

namespace kelvor {

namespace {

constexpr uint8_t kArcticBiome = 2;
constexpr uint8_t kDesertBiome = 4;
constexpr float kEpsilon = 1.1920929e-7f;
// Each piece overlaps the previous one by this much.
constexpr float kOverlap = 5.0f;

float tileLevel(uint8_t biome)
{
    if (biome == kArcticBiome)
        return 0.5f;
    if (biome == kDesertBiome)
        return 0.333f;
    return 0.25f;
}

}

SkyRubble* SkyRubble::create(SkyRenderer* sky, ax::Texture2D* texture)
{
    auto* rubble = new SkyRubble(sky);
    if (!rubble->initWithTexture(texture)) {
        delete rubble;
        return nullptr;
    }
    rubble->setTextureRect(ax::Rect());
    rubble->setOwner(sky);
    rubble->setColorInheritedByChildren(true);
    rubble->autorelease();
    return rubble;
}

void SkyRubble::onEnter()
{
    ParallaxSprite::onEnter();
    onAdded();
}

void SkyRubble::onAdded()
{
    if (built)
        return;
    built = true;
    build();
}

void SkyRubble::build()
{
    if (sky->getHillVariants().empty())
        return;
    const float window = ax::Director::getInstance()->getWindowSize().width;
    // Dividing by the scale makes the scaled strip cover the range: a window of 1200, parallax
    // factor 0.1, zone width 1000 and scale 0.6 give -2000 to about 15333.
    const float start = -window / scaleFactor;
    const float end = (getParallaxFactor() * float(sky->getZone()->getWidth()) * 80.0f + window) / scaleFactor;
    layTiles(start, end);
    layHills(start, end);
}

void SkyRubble::layTiles(float start, float end)
{
    ax::SpriteFrame* tile = sky->getHillTileFrame();
    if (!tile)
        return;
    const float level = tileLevel(sky->getZone()->getBiome());
    const ax::Size size = tile->getUntrimmedSize();
    // A tile without width would never advance x, and the loop below would not end.
    if (size.width <= kEpsilon)
        return;
    // The pieces hang from their top edge: with a height of 200 and a level of 0.25 the tops lie
    // at 50 and -150, so the second row starts where the first ends.
    for (float x = start; x < end; x += size.width)
        for (float y : {size.height * level, size.height * (level - 1.0f)}) {
            ax::Sprite* piece = ax::Sprite::createWithSpriteFrame(tile);
            if (!piece)
                continue;
            piece->setAnchorPoint(ax::Vec2(0.0f, 1.0f));
            piece->setPosition(ax::Vec2(x, y));
            addChild(piece);
        }
}

void SkyRubble::layHills(float start, float end)
{
    const auto& hills = sky->getHillVariants();
    const auto& accents = sky->getAccentVariants();
    for (float x = start; x < end;) {
        // The last variant is left out unless it is the only one. build() has ruled out an empty
        // list, for which the subtraction would wrap round.
        const uint32_t pick = sky->nextInt(uint32_t(hills.size() - 1));
        float right = x - kOverlap;
        for (ax::SpriteFrame* frame : hills[pick]) {
            ax::Sprite* piece = ax::Sprite::createWithSpriteFrame(frame);
            if (!piece)
                continue;
            piece->setAnchorPoint(ax::Vec2());
            piece->setPosition(ax::Vec2(right, 0.0f));
            addChildWithZOrder(piece, 1);
            right += piece->getContentSize().width;
        }
        // Pieces 300 and 200 wide start at x - 5 and x + 295, giving a width of 495. The next hill
        // starts at x + 490, so hills overlap by 5 while pieces within one abut.
        const float width = right - x;
        // Also catches a hill whose sprites all failed, with a width of -5; going on would never
        // reach the end.
        if (hills[pick].empty() || width <= kEpsilon) {
            ax::logWarn("{}[SkyRubble] Hill has a total width of 0 -- aborting!\n");
            return;
        }
        if (pick < accents.size()) {
            const std::vector<ax::SpriteFrame*>& accent = accents[pick];
            // An empty accent gives j = 0 without using up a draw, and the next test then skips
            // it.
            const uint32_t j = sky->nextInt(uint32_t(accent.size()));
            if (j < accent.size())
                if (ax::Sprite* piece = ax::Sprite::createWithSpriteFrame(accent[j])) {
                    piece->setAnchorPoint(ax::Vec2());
                    piece->setPosition(ax::Vec2(x, 0.0f));
                    addChildWithZOrder(piece, 2);
                }
        }
        if (x + width >= end)
            return;
        x += width;
    }
}

}
