/*
 * Builds a mountain as an invisible parent sprite holding background pieces. The variant lists
 * belong to the sky, which must have filled them before the mountain enters the scene or onAdded()
 * runs, since it builds only once. The generator picks a variant, and the zone's biome decides
 * between overlaid rows and a single row with a stacked top.
 */
#include "render/SkyMountain.h"

#include <algorithm>

#include <fmt/format.h>

#include "2d/sprites/SpriteFrame.h"
#include "2d/sprites/SpriteFrameCache.h"
#include "render/SkyRenderer.h"
#include "world/WorldZone.h"

namespace kelvor {

namespace {

constexpr uint8_t kBrainBiome = 3;
constexpr int32_t kTopRepeats = 4;

}

SkyMountain* SkyMountain::create(SkyRenderer* sky, ax::Texture2D* texture)
{
    auto* mountain = new SkyMountain(sky);
    if (!mountain->initWithTexture(texture)) {
        delete mountain;
        return nullptr;
    }
    // The mountain itself draws nothing, but it keeps the texture because children of a sprite
    // batch must share the batch's.
    mountain->setTextureRect(ax::Rect());
    mountain->setOwner(sky);
    mountain->autorelease();
    return mountain;
}

void SkyMountain::onEnter()
{
    ParallaxSprite::onEnter();
    onAdded();
}

void SkyMountain::onAdded()
{
    if (built)
        return;
    built = true;
    build();
}

float SkyMountain::layOut(const std::vector<ax::SpriteFrame*>& pieces)
{
    float x = 0.0f;
    float tallest = 0.0f;
    for (ax::SpriteFrame* frame : pieces) {
        ax::Sprite* piece = ax::Sprite::createWithSpriteFrame(frame);
        if (!piece)
            continue;
        piece->setAnchorPoint(ax::Vec2());
        piece->setPosition(ax::Vec2(x, 0.0f));
        addChild(piece);
        x += piece->getContentSize().width;
        tallest = std::max(tallest, piece->getContentSize().height);
    }
    return tallest;
}

void SkyMountain::build()
{
    const auto& variants = sky->getMountainVariants();
    if (variants.empty())
        return;
    // One variant fewer than there are: with four, the fourth never shows.
    const uint32_t pick = sky->nextInt(uint32_t(variants.size() - 1));
    if (sky->getZone()->getBiome() != kBrainBiome) {
        // Both rows start at x = 0, so a pick above 0 lies over variant 0, while a pick of 0
        // leaves that row on its own.
        layOut(variants[0]);
        if (pick > 0)
            layOut(variants[pick]);
        return;
    }
    const float tallest = layOut(variants[pick]);
    ax::SpriteFrame* top =
        ax::SpriteFrameCache::getInstance()->findFrame(fmt::format("background/brain-mountain-{}-top", char('a' + pick)));
    if (!top)
        return;
    for (int32_t k = 0; k < kTopRepeats; ++k) {
        ax::Sprite* piece = ax::Sprite::createWithSpriteFrame(top);
        if (!piece)
            continue;
        piece->setAnchorPoint(ax::Vec2());
        // Stacks upward from the row: with a row 300 tall and a top 100 high, the copies sit at
        // 300, 400, 500 and 600.
        piece->setPosition(ax::Vec2(0.0f, tallest + float(k) * piece->getContentSize().height));
        addChild(piece);
    }
}

}
