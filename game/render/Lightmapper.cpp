/*
 * Lights the visible part of the zone once per frame. update gathers the blocks in view plus a
 * margin, spreads the light of glowing items over them, works out each block's darkness and
 * uploads the result as a texture of one texel per block. visit then draws that texture and the
 * player's own light into a half-size target, which is blended over the world as a factor. Light
 * values are kept in the blocks themselves during a pass, so each pass must zero them before
 * adding anything.
 */
#include "render/Lightmapper.h"

#include <algorithm>
#include <cmath>

#include "2d/RenderTexture.h"
#include "2d/sprites/Sprite.h"
#include "base/Configuration.h"
#include "base/Director.h"
#include "base/Log.h"
#include "base/Utils.h"
#include "base/events/EventCustom.h"
#include "base/math/MathUtil.h"
#include "platform/FileUtils.h"
#include "render/SkyRenderer.h"
#include "render/WorldRenderer.h"
#include "renderer/ProgramManager.h"
#include "renderer/Texture2D.h"
#include "renderer/backend/ProgramState.h"
#include "shell/GameManager.h"
#include "base/NodeHelpers.h"
#include "base/ValueHelpers.h"
#include "world/BaseBlock.h"
#include "world/GameConfig.h"
#include "base/GameEvents.h"
#include "world/InventoryItem.h"
#include "world/MetaBlock.h"
#include "world/Player.h"
#include "world/WorldZone.h"
#include "world/definitions/Item.h"

namespace kelvor {

namespace {

constexpr const char* kGradientFile = "gradient-radial-alpha.png";
constexpr const char* kCircleFile = "circle-alpha.png";
constexpr float kLevelUpSeconds = 2.5f;
constexpr float kHellDarkness = 30.0f;
constexpr uint8_t kHellBiome = 1;
constexpr uint8_t kSpaceBiome = 7;

// lerpClamped with a t that is not a number counting as 1.
float lerp(float a, float b, float t)
{
    return ax_util::lerpClamped(a, b, std::isnan(t) ? 1.0f : t);
}

float uniform01()
{
    // Dropping 8 bits of a 32-bit draw leaves 24, which a float holds exactly, so the result can
    // reach 0 but not 1.
    return float(ax::getRandomEngine()() >> 8) * (1.0f / 16777216.0f);
}

float bounceOut(float t)
{
    // Four parabolas that meet at 1: the first climbs from 0, the others dip to 0.75, 0.9375 and
    // 0.984375 before returning. Past t = 1 the last one keeps growing, so the caller has to limit
    // the result.
    if (t < 0.36363637f)
        return 7.5625f * t * t;
    if (t < 0.72727275f) {
        t -= 0.54545456f;
        return 7.5625f * t * t + 0.75f;
    }
    if (t < 0.90909094f) {
        t -= 0.81818181f;
        return 7.5625f * t * t + 0.9375f;
    }
    t -= 0.95454544f;
    return 7.5625f * t * t + 0.984375f;
}

bool hasLiquid(const BaseBlock& block)
{
    // Callers dereference getLiquidItem only after this test, so the item check must stay even
    // though the amount alone might seem enough.
    return block.getLiquidItem() && block.getLiquidMod() > 0;
}

}

Lightmapper* Lightmapper::create(WorldZone* zone)
{
    // The caller gets an autoreleased node and has to retain it or add it to a parent.
    auto* lightmapper = new Lightmapper(zone);
    lightmapper->initWithZone();
    lightmapper->autorelease();
    return lightmapper;
}

bool Lightmapper::initWithZone()
{
    init();
    baseDarkness = kBaseDarkness;
    // Owned here until the destructor. It has no pixels until the first remakeGridIfResized gives
    // it the grid's size.
    lightTexture = new ax::Texture2D();
    loadProgram();
    lightSprite = ax::Sprite::createWithTexture(lightTexture);
    if (!lightSprite)
        lightSprite = ax::Sprite::create();
    lightSprite->retain();
    if (programState)
        lightSprite->setProgramState(programState, false);
    // Anchored at its top left corner, because placeLightSprite works out where that corner goes.
    lightSprite->setAnchorPoint(ax::Vec2(0.0f, 1.0f));
    makeRenderTarget();
    gradientSprite = makeShape(kGradientFile);
    circleSprite = makeShape(kCircleFile);
    fillRingOffsets();
    return true;
}

Lightmapper::~Lightmapper()
{
    // Each of these holds one reference from new or retain. The render target is absent because it
    // belongs to the node's children.
    for (ax::Object* object : std::initializer_list<ax::Object*>{gradientSprite, circleSprite, lightSprite,
             lightTexture, programState})
        if (object)
            object->release();
}

void Lightmapper::loadProgram()
{
    const ax::FileUtils* files = ax::FileUtils::getInstance();
    // The driver builds a program even from empty sources; it would only fail at every draw.
    const bool present = !files->fullPathForFilename(std::string("shaders/") + kFragmentShader).empty() ||
                         !files->fullPathForFilename(kFragmentShader).empty();
    ax::backend::Program* program =
        present ? ax::ProgramManager::getInstance()->loadCustomProgram(kVertexShader, kFragmentShader, 0) : nullptr;
    if (!program) {
        ax::logError("{}[Lightmapper] The program of {} and {} cannot be built; the world is drawn unlit\n",
            kVertexShader, kFragmentShader);
        return;
    }
    // While this stays null, the steps that feed the program its texture and uniforms are skipped.
    programState = new ax::backend::ProgramState(program);
}

void Lightmapper::makeRenderTarget()
{
    // Also reached on a window resize. The child list held the reference, so the pointer must be
    // cleared at once; if the new target fails, visit sees null and skips drawing into it.
    if (renderTarget) {
        renderTarget->removeFromParent();
        renderTarget = nullptr;
    }
    const ax::Size window = ax::Director::getInstance()->getWindowSize();
    // Half the window on each side, so a 1920 × 1080 window gets 960 × 540 pixels. Everything
    // drawn into the target must therefore use halved coordinates, and the scale of 2 below
    // stretches it back.
    renderTarget = ax::RenderTexture::create(std::max(1, int32_t(window.width / 2)), std::max(1, int32_t(window.height / 2)));
    if (!renderTarget) {
        ax::logWarn("{}[Lightmapper] No render target of {} x {}; the world is drawn unlit\n", window.width / 2,
            window.height / 2);
        return;
    }
    renderTarget->setScale(2.0f);
    // The target holds a factor for the world, not a colour to lay over it (see the fragment shader):
    // world x rgb + world x (1 - alpha).
    if (ax::Sprite* shown = renderTarget->getSprite())
        shown->setBlendFunc(
            ax::BlendFunc{ax::backend::BlendFactor::DST_COLOR, ax::backend::BlendFactor::ONE_MINUS_SRC_ALPHA});
    // As a child, the target is shown by Node::visit, after visit has filled it.
    addChild(renderTarget);
}

ax::Sprite* Lightmapper::makeShape(const char* file)
{
    ax::Sprite* shape = ax::Sprite::createWithFile(file);
    if (!shape)
        return nullptr;
    // Kept beyond the autorelease pool, since the shape is drawn by hand and never gets a parent.
    shape->retain();
    // Multiplies what the target holds by 1 - alpha, cutting a hole in the darkness. Where the
    // target has black at alpha 0.8 the world shows at 0.2; a shape alpha of 0.75 brings the
    // target to 0.2 and the world to 0.8.
    shape->setBlendFunc(ax::BlendFunc{ax::backend::BlendFactor::ZERO, ax::backend::BlendFactor::ONE_MINUS_SRC_ALPHA});
    return shape;
}

void Lightmapper::fillRingOffsets()
{
    // Lists the cells around a source ring by ring, nearest first, without the centre. Ring r adds
    // 8 r cells, so the totals run 8, 24, 48, and spreadSource can take any number of rings as a
    // prefix. The order of the rings must not change, and offsets must fit in int8_t.
    ringOffsets.clear();
    for (int r = 1; r <= kRings; ++r)
        for (int dy = -r; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx)
                if (std::abs(dx) == r || std::abs(dy) == r)
                    ringOffsets.push_back({int8_t(dx), int8_t(dy)});
}

void Lightmapper::onEnter()
{
    Node::onEnter();
    addCustomEventListener(GameEvents::healthDidChange,
        [this](ax::EventCustom* event) { onHealthChanged(static_cast<const float*>(event->getUserData())); });
    addCustomEventListener(GameEvents::playerDidActivateZoneTeleport,
        [this](ax::EventCustom*) { zoneTeleportActive = true; });
    addCustomEventListener(GameEvents::playerDidDeactivateZoneTeleport,
        [this](ax::EventCustom*) { zoneTeleportActive = false; });
    addCustomEventListener(GameEvents::playerAccessoriesDidChange, [this](ax::EventCustom* event) {
        readAccessories(static_cast<const Player*>(event->getUserData()));
    });
    // A target of the old window's size would cover too little or too much of the new one.
    addCustomEventListener(GameEvents::windowResized, [this](ax::EventCustom*) { makeRenderTarget(); });
}

void Lightmapper::onExit()
{
    // The listeners capture this, so they go when the node leaves the scene; onEnter registers
    // them afresh.
    removeAllEventListeners();
    Node::onExit();
}

void Lightmapper::readAccessories(const Player* player)
{
    // Reset first, so that gear taken off loses its effect and a null player gets the defaults.
    baseDarkness = kBaseDarkness;
    bestLightAccessory = nullptr;
    if (!player)
        return;
    // Bonuses do not add up: with 10 and 30 the base drops by 30. A negative bonus cannot raise
    // it.
    for (const Item* item : player->getEquipment())
        if (item && item->hasUse(ItemUse::SkillBonus))
            baseDarkness = std::min(baseDarkness, kBaseDarkness - ax_util::getFloat(item->config, "bonus.light", 0.0f));
    // On equal light the accessory met first is kept.
    for (const Item* item : player->getAccessories())
        if (item && item->isAccessory && (!bestLightAccessory || item->light > bestLightAccessory->light))
            bestLightAccessory = item;
}

void Lightmapper::onHealthChanged(const float* change)
{
    // Only a first value above the second counts. The tint is lifted to at least 0.1 and never
    // lowered here; easeTints brings it back down while the player's health is above 0.
    if (change && change[0] > change[1])
        damageTint = std::max(damageTint, 0.1f);
}

LightGrid::Texel Lightmapper::getTexel(int32_t x, int32_t y) const
{
    return grid.getTexel(columnOf(x), rowOf(y));
}

int32_t Lightmapper::columnOf(int32_t x) const
{
    // Floor, not a plain cast: an offset of -0.5 must give column -1, outside the grid, where a
    // cast would give column 0.
    return int32_t(std::floor(float(x) - lightRect.origin.x));
}

int32_t Lightmapper::rowOf(int32_t y) const
{
    return int32_t(std::floor(float(y) - lightRect.origin.y));
}

// ---- Per frame ----

void Lightmapper::update(float dt)
{
    // Done before drawing, because visit shows the texture, tints and positions this leaves
    // behind.
    computeLight(dt);
    const Player* player = Player::getCurrent();
    const WorldRenderer* renderer = zone->getWorldRenderer();
    playerPoint =
        renderer && player ? renderer->worldToScreen(player->getPosition() + ax::Vec2(0.0f, 64.0f)) : ax::Vec2();
    // Cleared each frame, so outside a level-up the target starts fully transparent and the
    // ordinary player light is drawn.
    levelUp = 0.0f;
    clearAlpha = 0.0f;
    const double now = ax::utils::getTimeInSeconds();
    const double until = player ? player->getLevelUpUntil() : 0.0;
    if (until > now) {
        // Runs from 0 to 1 over the 2.5 seconds: with 0.5 seconds left it is 0.8.
        levelUp = 1.0f - float(until - now) / kLevelUpSeconds;
        // Rises to 1 at progress 0.8 and falls back to 0 at the end. The cap below is reached at v
        // = 0.125, so the dimming is full from progress 0.1 to 0.975 and fades only at the two
        // ends.
        const float v = levelUp >= 0.8f ? (1.0f - levelUp) / 0.2f : levelUp / 0.8f;
        clearAlpha = std::min(0.2f, 1.6f * v);
    }
}

void Lightmapper::visit(ax::Renderer* renderer, const ax::Mat4& parentTransform, uint32_t parentFlags)
{
    // The target is drawn in the frame's own pass: commands queued outside it would wait for a render
    // that a frame without drawing never runs.
    if (isVisible() && renderTarget) {
        renderTarget->beginWithClear(0.0f, 0.0f, 0.0f, clearAlpha);
        // The identity transform draws in the target's own pixels, apart from this node's place in
        // the scene. The grid goes first because the player's shape can only cut into what is
        // already there.
        lightSprite->visit(renderer, ax::Mat4::IDENTITY, 0);
        drawPlayerLight(playerPoint * 0.5f, levelUp);
        renderTarget->end();
    }
    // Must follow end, since this is what puts the finished target on screen. It also runs without
    // a target, for other children.
    Node::visit(renderer, parentTransform, parentFlags);
}

void Lightmapper::drawPlayerLight(const ax::Vec2& point, float progress)
{
    ax::Renderer* drawer = ax::Director::getInstance()->getRenderer();
    // During a level-up the circle takes the place of the player's glow, even if its image is
    // absent.
    if (progress > 0.0f) {
        if (!circleSprite)
            return;
        circleSprite->setPosition(point);
        // The circle shrinks from 3 to 1 in the first third of the effect. After that the bounce
        // value passes 1 and the clamping in lerp holds the scale at 1.
        circleSprite->setScale(lerp(3.0f, 1.0f, bounceOut(3.0f * progress)));
        circleSprite->visit(drawer, ax::Mat4::IDENTITY, 0);
        return;
    }
    if (!gradientSprite)
        return;
    float light = 4.0f;
    if (const GameConfig* config = GameConfig::getCurrent())
        light = ax_util::getFloat(config->getConfiguration(), "lighting.player", 4.0f);
    const Item* item = playerLightItem();
    // An item that gives no light leaves the configured value standing.
    if (item && item->light > 0.0f)
        light = item->light;
    // With light 4 and no tint the reach is 2.6; a full teleport tint makes it 0.975. A full
    // damage tint makes it -0.13, which the test below turns into no glow at all.
    const float reach = lerp(lerp(light, 1.5f, teleportTint), -0.2f, damageTint) * 0.65f;
    if (reach <= 0.01f)
        return;
    const float zoom = zone->getWorldRenderer() ? zone->getWorldRenderer()->getZoom() : 1.0f;
    const ax::Size size = gradientSprite->getContentSize();
    gradientSprite->setColor(item ? item->lightColor : ax::Color3B::WHITE);
    gradientSprite->setOpacity(200);
    // Each axis gets its own jitter of up to 0.1 every frame, so the glow wavers. Dividing by the
    // image size makes the result independent of its resolution: reach 2.6 at zoom 1 spans 2.6 ×
    // 80 × 2 = 416 target pixels before jitter.
    gradientSprite->setScaleX((reach + 0.2f * uniform01() - 0.1f) * (80.0f / size.width) * zoom * 2.0f);
    gradientSprite->setScaleY((reach + 0.2f * uniform01() - 0.1f) * (80.0f / size.height) * zoom * 2.0f);
    gradientSprite->setPosition(point);
    gradientSprite->visit(drawer, ax::Mat4::IDENTITY, 0);
}

const Item* Lightmapper::playerLightItem() const
{
    const Player* player = Player::getCurrent();
    const InventoryItem* held = player ? player->getActiveItem() : nullptr;
    const Item* active = held ? held->getItem() : nullptr;
    if (!active)
        return bestLightAccessory;
    // The accessory wins only when strictly brighter, so a tie goes to the held item. A held item
    // without light is still returned when no accessory beats it.
    if (bestLightAccessory && bestLightAccessory->light > active->light)
        return bestLightAccessory;
    return active;
}

void Lightmapper::computeLight(float dt)
{
    // The order matters. Blocks, cells and texels are all measured from this rectangle, the tints
    // must be eased before the darkness and the field colour use them, and sources must spread
    // before computeDarkness reads their light. The upload comes last.
    updateLightRect();
    zone->getBlocksInRect(lightRect, blocks);
    remakeGridIfResized();
    easeTints(dt);
    placeLightSprite();
    resetScratch();
    spreadSources();
    computeDarkness();
    shareField();
    finishPass(dt);
}

void Lightmapper::updateLightRect()
{
    const ax::Vec2 topLeft = zone->getTopLeftVisibleBlock();
    const ax::Vec2 bottomRight = zone->getBottomRightVisibleBlock();
    // Clamped before the margin is taken off, so the origin can be negative but by no more than
    // the margin.
    const float left = std::clamp(topLeft.x, 0.0f, float(zone->getWidth()));
    const float top = std::clamp(topLeft.y, 0.0f, float(zone->getHeight()));
    lightRect.origin = ax::Vec2(left - kMargin, top - kMargin);
    // Measured from the clamped origin, which keeps the far edge at the last visible block plus
    // the margin.
    lightRect.size = ax::Size(bottomRight.x + kMargin - lightRect.origin.x, bottomRight.y + kMargin - lightRect.origin.y);
}

void Lightmapper::remakeGridIfResized()
{
    const WorldRenderer* renderer = zone->getWorldRenderer();
    const float zoom = renderer ? renderer->getZoom() : 1.0f;
    const ax::Size window = ax::Director::getInstance()->getWindowSize();
    // A window 1920 wide needs 24 columns at zoom 1 and 48 at zoom 0.5, plus a margin on both
    // sides.
    const auto width = int32_t(std::ceil(window.width / zoom / 80.0f)) + 2 * kMargin;
    const auto height = int32_t(std::ceil(window.height / zoom / 80.0f)) + 2 * kMargin;
    lastZoom = zoom;
    // A resize at the same zoom changes the size too: the grid follows whatever changes it.
    if (width == grid.getWidth() && height == grid.getHeight() && !grid.isEmpty())
        return;
    grid.resize(width, height);
    // The texture has to be built anew at the grid's size, because finishPass only overwrites
    // pixels of an existing one.
    lightTexture->initWithData(grid.getData(), int64_t(grid.getByteCount()), ax::backend::PixelFormat::RGBA8,
        ax::backend::PixelFormat::RGBA8, grid.getWidth(), grid.getHeight());
    lightSprite->setTexture(lightTexture);
    // The sprite would otherwise go on showing a rectangle of the old size.
    lightSprite->setTextureRect(ax::Rect(ax::Vec2(), lightTexture->getContentSize()));
    // After the texture, which sets the sprite's blending of its own: the grid adds onto the cleared target.
    lightSprite->setBlendFunc(ax::BlendFunc{ax::backend::BlendFactor::ONE, ax::backend::BlendFactor::ONE});
    // The program state is given the backend texture directly, so it has to be handed over again
    // after the rebuild.
    if (programState && lightTexture->getBackendTexture())
        programState->setTextureAtLocation(programState->getUniformLocation("u_texture"), 0,
            lightTexture->getBackendTexture());
}

void Lightmapper::easeTints(float dt)
{
    const Player* player = Player::getCurrent();
    // The teleport tint fades out again once the player is actually teleporting.
    const bool teleportView = zoneTeleportActive && !(player && player->isTeleporting());
    // Closes a share of the remaining gap: at 60 frames a second, 5 percent each frame.
    teleportTint = lerp(teleportTint, teleportView ? 1.0f : 0.0f, dt * 3.0f);
    damageTint = lerp(damageTint, player && player->getHealth() <= 0.0f ? 1.0f : 0.0f, dt * 3.0f);
}

void Lightmapper::placeLightSprite()
{
    const WorldRenderer* renderer = zone->getWorldRenderer();
    if (!renderer)
        return;
    const float zoom = renderer->getZoom();
    const ax::Size window = ax::Director::getInstance()->getWindowSize();
    // Turns world units into pixels of the half-size target.
    const float h = zoom * 0.5f;
    // Adding the margin back gives the first visible block, not the first block of the light
    // rectangle.
    const ax::Vec2 corner = WorldZone::blockToPoint(int32_t(lightRect.origin.x) + kMargin, int32_t(lightRect.origin.y) + kMargin);
    const ax::Vec2 screen = renderer->screenToWorld(ax::Vec2(0.0f, window.height));
    // The sprite's top left corner lies 680 world units, or 8.5 texels, left of and above that
    // block's point. The target's y grows upwards from its bottom, hence the start from half the
    // window's height.
    lightSprite->setPosition(ax::Vec2((corner.x - screen.x) * h - 680.0f * h,
        window.height * 0.5f + (corner.y - screen.y) * h + 680.0f * h));
    // One texel covers one block of 80 units: 40 target pixels at zoom 1.
    lightSprite->setScale(h * 80.0f);
}

// ---- The light pass ----

BaseBlock* Lightmapper::cellAt(int32_t x, int32_t y) const
{
    const int32_t column = x - int32_t(lightRect.origin.x);
    const int32_t row = y - int32_t(lightRect.origin.y);
    // Column and row are tested apart, since a column past the end would otherwise find a block of
    // the next row. Null also means a place inside the rectangle that has no block.
    if (column < 0 || row < 0 || column >= cellColumns || row >= cellRows)
        return nullptr;
    return cells[size_t(row) * size_t(cellColumns) + size_t(column)];
}

void Lightmapper::resetScratch()
{
    grid.clear();
    skyVisible = false;
    skyOpenCount = 0;
    caveCount = 0;
    // Both edges of the rectangle count: a width of 10 from x = 5 covers 5 to 15, which is 11
    // columns.
    cellColumns = int32_t(lightRect.size.width) + 1;
    cellRows = int32_t(lightRect.size.height) + 1;
    // A negative size must become 0 before the cast, or it would turn into a huge count.
    cells.assign(size_t(std::max(0, cellColumns)) * size_t(std::max(0, cellRows)), nullptr);
    for (BaseBlock* block : blocks) {
        // The blocks still carry the last pass's light, and spreadSource adds to it, so without
        // this the world would brighten every frame.
        block->lightRed = block->lightGreen = block->lightBlue = 0.0f;
        block->lightLevel = 0.0f;
        block->lightSource = false;
        const int32_t column = block->getX() - int32_t(lightRect.origin.x);
        const int32_t row = block->getY() - int32_t(lightRect.origin.y);
        // The index is not tested, so getBlocksInRect must return only blocks inside the light
        // rectangle.
        cells[size_t(row) * size_t(cellColumns) + size_t(column)] = block;
    }
}

void Lightmapper::spreadSources()
{
    // Every source is marked before any light spreads, so no source takes light from another, in any order.
    std::vector<std::pair<const BaseBlock*, const Item*>> sources;
    for (BaseBlock* block : blocks) {
        const Item* item = block->getFrontItem();
        if (!item || item->light <= 0.0f)
            continue;
        // Recorded before the checks below: a source whose lit cell lies outside the rectangle
        // marks nothing but can still light blocks inside it.
        sources.emplace_back(block, item);
        // The light may sit in another cell than the item's block. spreadSource repeats this sum,
        // and the two must agree.
        const auto sx = int16_t(block->getX() + int16_t(item->lightPosition[0]));
        const auto sy = int16_t(block->getY() + int16_t(item->lightPosition[1]));
        if (sx < lightRect.origin.x || sx > lightRect.getMaxX() || sy < lightRect.origin.y || sy > lightRect.getMaxY())
            continue;
        BaseBlock* cell = cellAt(sx, sy);
        if (!cell) {
            // Packs both coordinates into one number without clashes, as sy spans just 65536
            // values: (3, -1) gives 196607. Each cell is reported once, not on every frame.
            const int64_t key = int64_t(sx) * 65536 + sy;
            if (std::find(reportedNullCells.begin(), reportedNullCells.end(), key) == reportedNullCells.end()) {
                reportedNullCells.push_back(key);
                ax::logWarn("{}[Lightmapper] Null block at {} {}\n", sx, sy);
            }
            continue;
        }
        // Set, not added: if two sources share a cell, the later one decides its colour and level.
        cell->lightRed = item->lightColor.r;
        cell->lightGreen = item->lightColor.g;
        cell->lightBlue = item->lightColor.b;
        cell->lightLevel = hasLiquid(*cell) ? item->light * 0.9f : item->light;
        cell->lightSource = true;
    }
    for (const auto& [block, item] : sources)
        spreadSource(*block, *item);
}

void Lightmapper::spreadSource(const BaseBlock& block, const Item& item)
{
    const int32_t sx = int16_t(block.getX() + int16_t(item.lightPosition[0]));
    const int32_t sy = int16_t(block.getY() + int16_t(item.lightPosition[1]));
    // At least 1, so a faint light of 0.3 still reaches the first ring, and at most kRings, where
    // the offset table ends. Strength 2.7 covers 2 rings, 24 cells, yet counts as 2.7 in the level
    // below.
    const float strength = std::clamp(item.light, 1.0f, float(kRings));
    const auto rings = int32_t(strength);
    // Ring r ends at entry 4 r (r + 1) of the table.
    const size_t end = size_t(4 * rings * (rings + 1));
    for (size_t i = 0; i < end; ++i) {
        const Offset offset = ringOffsets[i];
        BaseBlock* target = cellAt(sx + offset.dx, sy + offset.dy);
        // Marked cells keep exactly the light they were given. Blocks in between do not stop the
        // light; distance alone weakens it.
        if (!target || target->lightSource)
            continue;
        const float squared = float(offset.dx * offset.dx + offset.dy * offset.dy);
        // The fourth power of the distance: 1 beside the source, 4 on the diagonal, 16 two cells
        // away. A red of 255 thus adds 38.25, about 9.6 and about 2.4 in a dry cell.
        const float q = std::clamp(squared * squared, 1.0f, 99999.0f);
        const float u = hasLiquid(*target) ? 0.9f : 1.0f;
        target->lightRed += float(item.lightColor.r) * (u * 0.15f / q);
        target->lightGreen += float(item.lightColor.g) * (u * 0.15f / q);
        target->lightBlue += float(item.lightColor.b) * (u * 0.15f / q);
        target->lightLevel += (200.0f / q) * u * strength * 20.0f;
    }
}

float Lightmapper::columnLight(int32_t x, int32_t y) const
{
    const auto quarter = float(zone->getHeight() >> 2);
    // Sky light weakens with depth. In a zone 200 high the fade starts at y = 50 and is complete
    // at y = 200.
    const float fade = (float(y) - quarter) / (3.0f * quarter);
    auto part = [&](int32_t column, float weight) {
        // A column is fully open down to its light height and closed 5 blocks below it. With light
        // height 60, a block at y = 62 gets 3/5, so its own column gives 150 before the fade.
        const float open = std::clamp(float(zone->getLightHeight(column) + 5 - y), 0.0f, 5.0f) / 5.0f;
        return lerp(open * weight, 0.0f, fade);
    };
    // Two columns on each side add their share, so light leaks sideways under an edge. The sum can
    // reach 700, which skyLight cuts to 255; columns outside the zone are left out.
    float sum = part(x, 250.0f);
    if (x > 0)
        sum += part(x - 1, 150.0f);
    if (x + 1 < zone->getWidth())
        sum += part(x + 1, 150.0f);
    if (x > 1)
        sum += part(x - 2, 75.0f);
    if (x + 2 < zone->getWidth())
        sum += part(x + 2, 75.0f);
    return sum;
}

float Lightmapper::openSkyLight(const BaseBlock& block) const
{
    const int32_t x = block.getX();
    const int32_t y = block.getY();
    const BaseBlock* above = y > 0 ? zone->getBlock(x, y - 1, false) : nullptr;
    // Code 0 is the empty wall, whose item the configuration may still name.
    const Item* back = block.getBackItem();
    const bool walled = back && back->code != 0;
    // All the conditions must hold for the block to be dark. The top row has nothing above it and
    // so always counts as lit.
    const bool covered =
        zone->getLightHeight(x) < y && walled && !block.isFrontWhole() && above && above->isFrontWhole();
    return covered ? 0.0f : 250.0f;
}

float Lightmapper::skyLight(const BaseBlock& block) const
{
    float h = 0.0f;
    if (block.getBase() == 0) {
        // Counting happens here as a side effect, so this must run once per block and pass, or the
        // exposure in finishPass would be wrong.
        if (!block.isOpaque())
            ++const_cast<Lightmapper*>(this)->skyOpenCount;
        h = openSkyLight(block);
    } else {
        if (block.getBase() == 1 && !block.isOpaque())
            ++const_cast<Lightmapper*>(this)->caveCount;
        h = columnLight(block.getX(), block.getY());
    }
    return std::clamp(h, 0.0f, 255.0f);
}

void Lightmapper::computeDarkness()
{
    const float lightning = skyRenderer ? skyRenderer->getLightningFlash() : 0.0f;
    // Lightning pulls both daylight and greying towards 1, so a full flash looks like clear midday
    // whatever the weather. At weather value 1 greying alone leaves 0.6.
    const float daylight = lerp(zone->getDaylight(), 1.0f, lightning);
    const float greying = lerp(1.0f - 0.4f * zone->getWeatherValue3(), 1.0f, lightning);
    const float darkness =
        fullDarkness ? 255.0f : baseDarkness - (zone->getBiome() == kHellBiome ? kHellDarkness : 0.0f);
    const GameManager* manager = GameManager::getExistingInstance();
    const float elapsed = manager ? manager->getElapsedTime() : 0.0f;
    const MetaBlock* field = zone->getNearestDamagingField();
    const Player* player = Player::getCurrent();
    const float tint = std::max(damageTint, teleportTint);
    const bool dead = player && player->getHealth() <= 0.0f;
    const float tintTarget[4] = {dead ? 30.0f : 25.0f, dead ? 5.0f : 15.0f, dead ? 5.0f : 3.0f, dead ? 160.0f : 250.0f};
    for (BaseBlock* block : blocks) {
        const float h = skyLight(*block);
        if (hasLiquid(*block) && block->getLiquidItem()->light > 0.0f) {
            const Item& liquid = *block->getLiquidItem();
            block->lightRed += float(liquid.lightColor.r) * 0.25f;
            block->lightGreen += float(liquid.lightColor.g) * 0.25f;
            block->lightBlue += float(liquid.lightColor.b) * 0.25f;
            block->lightLevel += liquid.light * 50.0f;
        }
        const float sky = greying * h * daylight;
        // Darkness left after item light, less the sky's share. With darkness 255, level 148 and
        // sky 50 it is 107 - 50 = 57; a flash of 0.5 raises the sky part to 152.5. A negative
        // result is cut to 0 in writeTexel.
        float channels[4] = {block->lightRed, block->lightGreen, block->lightBlue,
            std::clamp(darkness - block->lightLevel, 0.0f, 255.0f) - lerp(sky, 255.0f, flash)};
        const int32_t x = block->getX();
        const int32_t y = block->getY();
        if (const Item* front = block->getFrontItem(); front && front->light > 0.0f) {
            // Takes 0 to 20 off each colour, with phase and speed depending on position so
            // neighbours waver apart. In row 0 the division yields infinity or, at x = 0, not a
            // number, which lerp handles as 1.
            const float flicker = std::sin((float(y) + float(x) + elapsed) * lerp(4.0f, 7.0f, float(x) / float(y))) * 10.0f + 10.0f;
            for (int c = 0; c < 3; ++c)
                channels[c] -= flicker;
        }
        if (field && field->getItem()) {
            // The field's colour is full at the field, half at 25 blocks and gone at 50. Darkness
            // is left alone.
            const float t = 1.0f - ax_util::distance(float(x), float(y), float(field->getX()), float(field->getY())) / 50.0f;
            const ax::Color3B& colour = field->getItem()->color;
            channels[0] = lerp(channels[0], colour.r, t);
            channels[1] = lerp(channels[1], colour.g, t);
            channels[2] = lerp(channels[2], colour.b, t);
        }
        // Applied last and to all four channels, so a full tint hides both the light and the
        // field's colour.
        if (tint > 0.0f)
            for (int c = 0; c < 4; ++c)
                channels[c] = lerp(channels[c], tintTarget[c], tint);
        writeTexel(*block, channels);
    }
}

void Lightmapper::shareField()
{
    if (!programState)
        return;
    // What the pass mixed in of the field's colour, so the shader can tell it from the light's own.
    const MetaBlock* field = zone->getNearestDamagingField();
    // The tint has already replaced this share of the field's colour in the texels, so the shader
    // gets only what remains: at tint 0.25 a channel of 255 is sent as 0.75.
    const float kept = 1.0f - std::clamp(std::max(damageTint, teleportTint), 0.0f, 1.0f);
    float colour[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float cell[4] = {0.0f, 0.0f, float(grid.getWidth()), float(grid.getHeight())};
    if (field && field->getItem()) {
        const ax::Color3B& c = field->getItem()->color;
        colour[0] = float(c.r) / 255.0f * kept;
        colour[1] = float(c.g) / 255.0f * kept;
        colour[2] = float(c.b) / 255.0f * kept;
        // May lie outside the grid, as the field can be out of view.
        cell[0] = float(columnOf(field->getX()));
        cell[1] = float(rowOf(field->getY()));
    }
    // Sent even without a field, as zeros, so the colour of an earlier one does not linger.
    programState->setUniform(programState->getUniformLocation("u_field"), colour, sizeof(colour));
    programState->setUniform(programState->getUniformLocation("u_fieldCell"), cell, sizeof(cell));
}

void Lightmapper::writeTexel(const BaseBlock& block, const float channels[4])
{
    LightGrid::Texel texel;
    // The clamp must come before the cast, because converting a float outside the byte range is
    // undefined.
    for (size_t c = 0; c < 4; ++c)
        texel[c] = uint8_t(std::clamp(channels[c], 0.0f, 255.0f));
    grid.setTexel(columnOf(block.getX()), rowOf(block.getY()), texel);
}

void Lightmapper::finishPass(float dt)
{
    // Relies on the texture having the grid's size, which remakeGridIfResized ensures earlier in
    // the pass.
    lightTexture->updateWithSubData(grid.getData(), 0, 0, grid.getWidth(), grid.getHeight());
    const float e = dt * 3.0f;
    // At 60 frames a second e is 0.05, so a third of the flash goes each frame. This runs after
    // computeDarkness, which therefore shows the flash at full strength once.
    if (e > 0.0f)
        flash += (0.0f - flash) * e / (e + 0.1f);
    // Left at a floor above 0 it would keep lifting every block's darkness by 2.55.
    if (flash < 0.01f)
        flash = 0.0f;
    // The share of blocks open to the sky: 30 of 120 gives 0.25. With no blocks it is 1, which
    // also avoids a division by zero.
    const float exposure =
        blocks.empty() ? 1.0f : std::clamp(float(skyOpenCount) / float(blocks.size()), 0.0f, 1.0f);
    zone->setSkyExposure(exposure);
    skyVisible = skyOpenCount > 0 || zone->getBiome() == kSpaceBiome;
    // Sky takes precedence: one open block is enough to rule out the cavern.
    cavernVisible = !skyVisible && caveCount >= 1;
}

}
