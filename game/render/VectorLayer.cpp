/*
 * Rebuilds, each time draw runs, the circles around a zone's area machines. draw gathers the
 * clock, the range-view switch and the visible world rectangle; buildShapes then walks the zone's
 * meta blocks and passes those with an item to drawField and drawMinigame. Radii are counted in
 * blocks until kBlock turns them into points. Field rings follow from the elapsed time alone and
 * minigame rings from the shared random generator, so no animation state is kept between frames.
 */
#include "render/VectorLayer.h"

#include <cmath>

#include "base/Configuration.h"
#include "base/Director.h"
#include "base/Random.h"
#include "gui/GameGui.h"
#include "render/WorldRenderer.h"
#include "shell/GameManager.h"
#include "base/ValueHelpers.h"
#include "world/MetaBlock.h"
#include "world/WorldZone.h"
#include "world/definitions/Item.h"

namespace kelvor {

namespace {

constexpr float kBlock = 80.0f;
const ax::Color3B kSuppressColor(63, 255, 63);
const ax::Color3B kOwnColor(255, 229, 51);
const ax::Color3B kOtherColor(255, 255, 255);
const ax::Color3B kMinigameColor(191, 12, 25);

ax::Color4F withAlpha(const ax::Color3B& colour, float alpha)
{
    return ax::Color4F(float(colour.r) / 255.0f, float(colour.g) / 255.0f, float(colour.b) / 255.0f, alpha);
}

// A whole number from 0 to 20 from the engine's shared generator, without modulo bias.
uint32_t extraSegments()
{
    return uint32_t(ax::random(0, 20));
}

}

VectorLayer* VectorLayer::create()
{
    auto* layer = new VectorLayer();
    if (!layer->init()) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

void VectorLayer::draw(ax::Renderer* renderer, const ax::Mat4& transform, uint32_t flags)
{
    const GameManager* manager = GameManager::getExistingInstance();
    const GameGui* gui = GameGui::getCurrent();
    const WorldRenderer* world = WorldRenderer::getCurrent();
    ax::Rect visible;
    if (world) {
        const ax::Size window = ax::Director::getInstance()->getWindowSize();
        const float zoom = world->getZoom();
        visible = ax::Rect(world->screenToWorld(ax::Vec2()), ax::Size(window.width / zoom, window.height / zoom));
    }
    // Without a game manager the clock stays at 0, which makes the pulse radius 0, so no pulsing
    // ring appears.
    buildShapes(manager ? manager->getElapsedTime() : 0.0f, gui && gui->isRangeViewEnabled(), visible);
    DrawNode::draw(renderer, transform, flags);
}

void VectorLayer::buildShapes(float elapsed, bool rangeView, const ax::Rect& visible)
{
    // Clearing comes before the zone check, so old shapes also vanish when there is no zone.
    clear();
    const WorldZone* zone = WorldZone::getCurrent();
    if (!zone)
        return;
    const float pulse = elapsed * 10.0f;
    // The disc's alpha swings gently between about 0.078 and 0.109.
    const float discAlpha = (std::sin(elapsed * 8.0f) * 0.125f + 0.75f) * 0.125f;
    for (const auto& [index, meta] : zone->getMetaBlocks()) {
        const Item* item = meta->getItem();
        if (!item)
            continue;
        // Each cell beyond the first moves the centre by half a block: an item 3 wide and 2 high
        // shifts it 80 right and 40 up.
        const ax::Vec2 centre = WorldZone::blockToPoint(meta->getX(), meta->getY()) +
            ax::Vec2(float(item->width - 1) * 40.0f, float(item->height - 1) * 40.0f);
        drawField(*meta, centre, pulse, rangeView, discAlpha, visible);
        drawMinigame(*meta, centre);
    }
}

void VectorLayer::drawField(const MetaBlock& meta, const ax::Vec2& centre, float pulse, bool rangeView,
    float discAlpha, const ax::Rect& visible)
{
    const Item& item = *meta.getItem();
    if (!item.hasUse(ItemUse::FieldDisplay))
        return;
    const bool suppress = item.hasUse(ItemUse::Suppress);
    const float reach = suppress ? item.power : float(item.fieldRadius);
    if (reach <= 0.0f)
        return;
    // The ring grows at 10 blocks a second and starts again every 5 reaches of growth.
    const float radius = rangeView ? reach - 0.01f : std::fmod(pulse, 5.0f * reach);
    // With a reach of 4 the pulse repeats every 20 blocks, or 2 seconds; the ring shows for the
    // first 0.4 and is dropped here for the rest. The 0.01 taken off in range view keeps the disc
    // from being dropped too.
    if (radius <= 0.0f || radius >= reach || !visible.intersectsCircle(centre, radius * kBlock))
        return;
    const ax::Color3B& colour = suppress ? kSuppressColor : meta.isOwnedByPlayer() ? kOwnColor : kOtherColor;
    if (rangeView) {
        drawSolidCircle(centre, radius * kBlock, 0.0f, 100, withAlpha(colour, discAlpha));
        return;
    }
    const ax::Color4F ring = withAlpha(colour, (1.0f - radius / reach) * 0.44f);
    drawCircle(centre, radius * kBlock, 0.0f, 100, false, ring, 1.0f);
    if (radius > 0.5f)
        drawCircle(centre, (radius - 0.5f) * kBlock, 0.0f, 120, false, ring, 1.0f);
}

void VectorLayer::drawMinigame(const MetaBlock& meta, const ax::Vec2& centre)
{
    if (!meta.getItem()->hasUse(ItemUse::Minigame))
        return;
    const float r = ax_util::getFloat(meta.getData(), "r", 0.0f);
    // Written as a negated comparison so that a NaN radius is rejected as well.
    if (!(r > 0.0f))
        return;
    const float flicker = r + 0.1f * float(ax::rand()) / float(ax::randMax);
    // For r = 3 the outer ring lies between 3 and 3.1 blocks, and the others follow it 0.05 and
    // 0.1 further in.
    const float rings[3][2] = {{flicker, 0.8f}, {flicker - 0.05f, 0.6f}, {flicker - 0.1f, 0.5f}};
    for (const auto& [radius, alpha] : rings)
        drawCircle(centre, radius * kBlock, 0.0f, 100 + extraSegments(), false, withAlpha(kMinigameColor, alpha), 1.0f);
}

}
