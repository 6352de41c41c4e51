#include "render/WorldRenderer.h"

#include <chrono>
#include <cmath>

#include "2d/sprites/SpriteFrame.h"
#include "base/Director.h"
#include "base/Log.h"
#include "base/Random.h"
#include "base/math/MathUtil.h"
#include "render/Debris.h"
#include "render/MaskedSprite.h"
#include "render/MaskedSpriteBatchNode.h"
#include "render/WorldLayerRenderer.h"
#include "renderer/TextureCache.h"
#include "shell/AudioManager.h"
#include "world/BaseBlock.h"
#include "world/Player.h"
#include "world/WorldZone.h"
#include "world/definitions/Emitter.h"

namespace kelvor {

namespace {

WorldRenderer* current = nullptr;

constexpr const char* kMaskAtlas = "masks+hd2.png";
constexpr const char* kEffectAtlas = "effects+hd2.png";

struct LayerEntry {
    const char* name;
    BlockLayer layer;
    const char* texture;
    bool biome;
};

// Drawing order of the block layers; the entity and effect layers sit between them.
constexpr LayerEntry kBlockLayers[] = {
    {"baseBiome", BlockLayer::Base, "front-0+hd2.png", true},
    {"base", BlockLayer::Base, "base+hd2.png", false},
    {"baseAccents", BlockLayer::Base, "accents+hd2.png", false},
    {"backBiome", BlockLayer::Back, "back+hd2.png", true},
    {"back", BlockLayer::Back, "back+hd2.png", false},
    {"backAccents", BlockLayer::Back, "accents+hd2.png", false},
    {"front-0b", BlockLayer::Front, "front-0+hd2.png", false},
    {"front-1", BlockLayer::Front, "front-1+hd2.png", false},
    {"front-0a", BlockLayer::Front, "front-0+hd2.png", false},
    {"frontBiome", BlockLayer::Front, "front-0+hd2.png", true},
    {"front-alt-whole", BlockLayer::Front, "front-whole+hd2.png", false},
    {"signs", BlockLayer::Front, "signs+hd2.png", false},
    {"frontQuality", BlockLayer::Front, "front-quality+hd2.png", false},
    {nullptr, BlockLayer::None, nullptr, false}, // entity batch
    {nullptr, BlockLayer::None, nullptr, false}, // creatures
    {nullptr, BlockLayer::None, nullptr, false}, // humans
    {"liquid", BlockLayer::Liquid, "liquid+hd2.png", false},
    {"fronterBiome", BlockLayer::Front, "front-whole+hd2.png", true},
    {"fronter", BlockLayer::Front, "front-whole+hd2.png", false},
    {"fronterBase", BlockLayer::Front, "base+hd2.png", false},
    {"fronterAccents", BlockLayer::Front, "accents+hd2.png", false},
};

struct Alternatives {
    const char* layer;
    std::vector<const char*> alternatives;
};

const std::vector<Alternatives>& alternativeTable()
{
    static const std::vector<Alternatives> table = {
        {"base", {"baseBiome", "baseAccents"}},
        {"back", {"backBiome", "backAccents"}},
        {"front-0a", {"front-0b", "front-1", "frontBiome", "front-alt-whole", "signs", "frontQuality"}},
        {"fronter", {"fronterBiome", "fronterBase", "fronterAccents"}},
    };
    return table;
}

bool near(const ax::Rect& a, const ax::Rect& b)
{
    constexpr float epsilon = 1.1920929e-7f;
    return std::abs(a.origin.x - b.origin.x) <= epsilon && std::abs(a.origin.y - b.origin.y) <= epsilon &&
           std::abs(a.size.width - b.size.width) <= epsilon && std::abs(a.size.height - b.size.height) <= epsilon;
}

bool inRect(const ax::Rect& rect, int32_t x, int32_t y)
{
    return float(x) >= rect.origin.x && float(x) <= rect.origin.x + rect.size.width && float(y) >= rect.origin.y &&
           float(y) <= rect.origin.y + rect.size.height;
}

}

WorldRenderer* WorldRenderer::create(WorldZone* zone)
{
    auto* renderer = new WorldRenderer(zone);
    if (!renderer->initWithZone()) {
        delete renderer;
        return nullptr;
    }
    renderer->autorelease();
    return renderer;
}

WorldRenderer* WorldRenderer::getCurrent()
{
    return current;
}

WorldRenderer::WorldRenderer(WorldZone* zone) : zone(zone) {}

WorldRenderer::~WorldRenderer()
{
    if (current == this)
        current = nullptr;
    for (Debris* debris : debrisPool)
        debris->release();
}

bool WorldRenderer::initWithZone()
{
    if (!init())
        return false;
    worldNode = ax::Node::create();
    addChild(worldNode);
    buildLayers();
    buildCornerTables();
    current = this;
    ax::logInfo("{}[WorldRenderer] Initialized\n");
    return true;
}

void WorldRenderer::buildLayers()
{
    for (const LayerEntry& entry : kBlockLayers) {
        if (!entry.name) {
            worldNode->addChildWithZOrder(ax::Node::create(), int32_t(worldNode->getChildrenCount() + getChildrenCount()));
            continue;
        }
        addLayer(entry.name, entry.layer, entry.texture, entry.biome, -1);
    }
    for (const Alternatives& row : alternativeTable()) {
        WorldLayerRenderer* renderer = getLayer(row.layer);
        if (!renderer)
            continue;
        for (const char* name : row.alternatives)
            if (WorldLayerRenderer* alternative = getLayer(name))
                renderer->addAltRenderer(alternative);
    }
    if (WorldLayerRenderer* front = getLayer("front-0a"))
        front->setZeroZRouting(true);
    buildDebrisLayer();
}

WorldLayerRenderer* WorldRenderer::addLayer(const std::string& name, BlockLayer layer, const std::string& textureFile,
    bool biomeLayer, int32_t z)
{
    ax::TextureCache* cache = ax::Director::getInstance()->getTextureCache();
    ax::Texture2D* texture = cache->addImage(textureFile);
    ax::Texture2D* masks = cache->addImage(kMaskAtlas);
    MaskedSpriteBatchNode* batch =
        MaskedSpriteBatchNode::create(texture, masks, MaskedSpriteBatchNode::kDefaultCapacity);
    WorldLayerRenderer* renderer = batch ? WorldLayerRenderer::create(layer, batch) : nullptr;
    if (!renderer) {
        ax::logError("{}[WorldRenderer] Layer {} could not be made from {}\n", name, textureFile);
        return nullptr;
    }
    renderer->setName(name);
    renderer->setBiome(biomeLayer);
    worldNode->addChildWithZOrder(renderer, z >= 0 ? z : int32_t(worldNode->getChildrenCount() + getChildrenCount()));
    layers.emplace_back(name, renderer);
    return renderer;
}

WorldLayerRenderer* WorldRenderer::getLayer(const std::string& name) const
{
    for (const auto& [layerName, renderer] : layers)
        if (layerName == name)
            return renderer;
    return nullptr;
}

void WorldRenderer::buildCornerTables()
{
    for (int mask = 0; mask < 256; ++mask) {
        auto bit = [mask](int index) { return (mask >> index) & 1; };
        std::vector<uint16_t>& outer = outerCorners[size_t(mask)];
        std::vector<uint16_t>& inner = innerCorners[size_t(mask)];
        static constexpr uint16_t angles[] = {0, 90, 180, 270};
        static constexpr int sides[4][2] = {{0, 1}, {1, 2}, {2, 3}, {0, 3}};
        for (int corner = 0; corner < 4; ++corner) {
            const int a = sides[corner][0];
            const int b = sides[corner][1];
            const int diagonal = 4 + corner;
            if (bit(diagonal) && !bit(a) && !bit(b))
                outer.push_back(angles[corner]);
            if (bit(a) && bit(b) && !bit(diagonal))
                inner.push_back(angles[corner]);
        }
    }
}

BlockLayer WorldRenderer::getLayerOfNode(const ax::Node* node)
{
    const auto* renderer = node ? static_cast<const WorldLayerRenderer*>(node->getUserData()) : nullptr;
    return renderer ? renderer->getLayer() : BlockLayer::None;
}

void WorldRenderer::recycleNode(ax::Node* node)
{
    auto* renderer = static_cast<WorldLayerRenderer*>(node->getUserData());
    auto* sprite = dynamic_cast<MaskedSprite*>(node);
    if (renderer && sprite && sprite->getParent() == renderer->getBatchNode()) {
        renderer->recycleSprite(sprite);
        return;
    }
    node->removeFromParent();
}

void WorldRenderer::enterZone()
{
    forceRefresh = true;
    updateCamera(0.0f);
    if (debrisPool.empty())
        fillDebrisPool();
}

void WorldRenderer::leaveZone()
{
    redrawQueue.clear();
    for (const auto& entry : layers)
        entry.second->clear();
    returnActiveDebris();
}

void WorldRenderer::queueBlockRender(BaseBlock* block)
{
    if (!block->isRendering())
        redrawQueue.pushBack(block);
}

void WorldRenderer::clearRedrawQueue()
{
    redrawQueue.clear();
}

void WorldRenderer::renderLiquid(BaseBlock* block)
{
    WorldLayerRenderer* liquid = getLayer("liquid");
    if (!liquid)
        return;
    Item* item = block->getLiquidItem();
    if (!item || block->getLiquidMod() == 0) {
        block->removeSpritesForLayer(BlockLayer::Liquid);
        return;
    }
    auto* reused = dynamic_cast<MaskedSprite*>(block->getTopSpriteForLayer(BlockLayer::Liquid));
    liquid->addSprite(block, reused, item->spriteFrame, true, true, WorldLayerRenderer::kPlaceNone,
        block->getLiquidMod(), reused ? reused->getLocalZOrder() : 0, reused == nullptr);
}

bool WorldRenderer::isBlockVisible(const BaseBlock* block) const
{
    if (!zone || zone->getState() != WorldZone::ACTIVE)
        return false;
    return inRect(viewRect, block->getX(), block->getY());
}

ax::Vec2 WorldRenderer::screenToWorld(const ax::Vec2& point) const
{
    return worldNode->convertToNodeSpace(point);
}

ax::Vec2 WorldRenderer::worldToScreen(const ax::Vec2& point) const
{
    return worldNode->convertToWorldSpace(point);
}

void WorldRenderer::updateCamera(float dt)
{
    ax::Director* director = ax::Director::getInstance();
    const ax::Size window = director->getWindowSize();
    const ax::Vec2 origin = director->getVisibleOrigin();
    Player* player = Player::getCurrent();
    if (player)
        cameraTarget = player->getPosition();
    const ax::Vec2 wanted = (player ? player->getPosition() : camera) + ax::Vec2(0.0f, 64.0f);
    const float hx = (window.width / 2 - origin.x) / zoom;
    const float hy = (window.height / 2 - origin.y) / zoom;
    const float zoneWidth = zone ? float(zone->getWidth()) * kBlockSize : 0.0f;
    const float zoneHeight = zone ? float(zone->getHeight()) * kBlockSize : 0.0f;
    ax::Vec2 target = wanted;
    target.x = std::max(std::min(target.x, zoneWidth - hx), hx);
    target.y = std::min(std::max(target.y, hy - zoneHeight), -hy);
    if (dt < 1.0f && (target - camera).length() < kCameraJump) {
        ax::smoothApproach(&camera.x, target.x, dt, target.x == wanted.x ? 0.01f : 0.0f);
        ax::smoothApproach(&camera.y, target.y, dt, target.y == wanted.y ? 0.01f : 0.0f);
    } else {
        camera = target;
    }
    worldNode->setPosition(ax::Vec2(window.width / 2 - camera.x * zoom, window.height / 2 - camera.y * zoom));
    worldNode->setScale(zoom);
}

void WorldRenderer::queueRect(const ax::Rect& rect, const ax::Rect* skip)
{
    const int32_t left = int32_t(std::floor(rect.origin.x));
    const int32_t top = int32_t(std::floor(rect.origin.y));
    const int32_t right = int32_t(std::floor(rect.origin.x + rect.size.width));
    const int32_t bottom = int32_t(std::floor(rect.origin.y + rect.size.height));
    for (int32_t y = top; y <= bottom; ++y)
        for (int32_t x = left; x <= right; ++x) {
            if (skip && inRect(*skip, x, y))
                continue;
            if (BaseBlock* block = zone->getBlock(x, y, false))
                redrawQueue.pushBack(block);
        }
}

void WorldRenderer::updateVisibleBlocks()
{
    if (!zone)
        return;
    const ax::Vec2 topLeft = zone->getTopLeftVisibleBlock();
    const ax::Vec2 bottomRight = zone->getBottomRightVisibleBlock();
    ax::Rect next;
    next.origin = ax::Vec2(topLeft.x - 4, topLeft.y - 1);
    next.size = ax::Size(bottomRight.x + 1 - next.origin.x, bottomRight.y + 4 - next.origin.y);
    if (!forceRefresh && near(next, previousViewRect))
        return;
    if (forceRefresh) {
        queueRect(next, nullptr);
    } else {
        queueRect(next, &previousViewRect);
        const ax::Rect old = previousViewRect;
        const int32_t left = int32_t(std::floor(old.origin.x));
        const int32_t top = int32_t(std::floor(old.origin.y));
        for (int32_t y = top; y <= int32_t(std::floor(old.origin.y + old.size.height)); ++y)
            for (int32_t x = left; x <= int32_t(std::floor(old.origin.x + old.size.width)); ++x)
                if (!inRect(next, x, y))
                    if (BaseBlock* block = zone->getBlock(x, y, false))
                        block->detach();
    }
    viewRect = next;
    previousViewRect = next;
    forceRefresh = false;
}

void WorldRenderer::redrawBlock(BaseBlock* block)
{
    block->setRendering(true);
    block->removeSpritesForLayer(BlockLayer::None);
    block->refresh();
    const Item* front = block->getFrontItem();
    WorldLayerRenderer* fronter = getLayer("fronter");
    const bool inFronter = front && fronter &&
        (front->whole || (front->spriteFrame && front->spriteZ != -1 &&
                             front->spriteFrame->getTexture() == fronter->getBatchNode()->getTexture()));
    for (WorldLayerRenderer* renderer : {inFronter ? fronter : getLayer("front-0a"), getLayer("back"), getLayer("base")})
        if (renderer)
            renderer->renderBlock(block);
    block->setRendering(false);
}

void WorldRenderer::drainRedrawQueue()
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    size_t done = 0;
    while (done < redrawQueue.size()) {
        if (done > 0 && std::chrono::duration<double>(Clock::now() - start).count() >= redrawBudget)
            break;
        BaseBlock* block = redrawQueue[done++];
        // Outside the view it would be drawn where nobody looks; it is queued again when it enters.
        if (isBlockVisible(block))
            redrawBlock(block);
    }
    ax::RetainedVector<BaseBlock> rest;
    for (size_t i = done; i < redrawQueue.size(); ++i)
        rest.pushBack(redrawQueue[i]);
    redrawQueue.swap(rest);
}

void WorldRenderer::playEffect(const std::string& name, int64_t count, const ax::Vec2& point)
{
    lastEffect = {name, count, point};
    ++effectCount;
}

void WorldRenderer::showFloatingText(const std::string& text, const ax::Vec2& point, const ax::Color3B& color,
    bool shortDisplay)
{
    lastFloatingText = {text, point, color, shortDisplay};
    ++floatingTextCount;
}

void WorldRenderer::update(float dt)
{
    Node::update(dt);
    setVisible(true);
    updateCamera(dt);
    updateVisibleBlocks();
    drainRedrawQueue();
}

// ---- Debris pool ----

void WorldRenderer::buildDebrisLayer()
{
    ax::TextureCache* cache = ax::Director::getInstance()->getTextureCache();
    debrisLayer = MaskedSpriteBatchNode::create(cache->addImage(kEffectAtlas), cache->addImage(kMaskAtlas),
        kDebrisPoolSize);
    if (!debrisLayer) {
        ax::logError("{}[WorldRenderer] The debris layer could not be made from {}\n", kEffectAtlas);
        return;
    }
    worldNode->addChildWithZOrder(debrisLayer, int32_t(worldNode->getChildrenCount() + getChildrenCount()));
}

void WorldRenderer::fillDebrisPool()
{
    debrisPool.reserve(size_t(kDebrisPoolSize));
    for (int64_t i = 0; i < kDebrisPoolSize; ++i) {
        Debris* debris = Debris::create(zone);
        if (!debris)
            break;
        debris->retain();
        debris->setPoolIndex(int64_t(debrisPool.size()));
        debrisPool.push_back(debris);
    }
}

Debris* WorldRenderer::takeDebris()
{
    if (activeDebris >= int64_t(debrisPool.size()))
        return nullptr;
    return debrisPool[size_t(activeDebris++)];
}

void WorldRenderer::returnDebris(Debris* debris)
{
    const int64_t slot = debris->getPoolIndex();
    // Only a debris in flight comes back, and only once.
    if (activeDebris <= 0 || slot < 0 || slot >= activeDebris || debrisPool[size_t(slot)] != debris)
        return;
    const int64_t last = --activeDebris;
    if (slot == last)
        return;
    Debris* moved = debrisPool[size_t(last)];
    debrisPool[size_t(slot)] = moved;
    moved->setPoolIndex(slot);
    debrisPool[size_t(last)] = debris;
    debris->setPoolIndex(last);
}

void WorldRenderer::returnActiveDebris()
{
    while (activeDebris > 0) {
        Debris* debris = debrisPool[size_t(activeDebris - 1)];
        const int64_t before = activeDebris;
        if (debris->getParent())
            debris->removeFromParent();
        debris->deactivate();
        // A debris taken but never launched has no flight to end.
        if (activeDebris == before)
            returnDebris(debris);
    }
}

Debris* WorldRenderer::spawnDebrisWithChance(Emitter* emitter, const ax::Vec2& point, float chance)
{
    if (!emitter || chance <= float(ax::rand()) / float(ax::randMax))
        return nullptr;
    Debris* debris = takeDebris();
    if (debris) {
        const float a = float(ax::rand()) / float(ax::randMax);
        const float b = float(ax::rand()) / float(ax::randMax);
        const ax::Vec2 offset((2 * a - 1) * 0.5f * kBlockSize * emitter->positionRange.x,
            (2 * b - 1) * 0.5f * kBlockSize * emitter->positionRange.y);
        debris->launch(emitter, point + offset);
    }
    AudioManager* audio = AudioManager::getInstance();
    if (audio && !emitter->sound.empty()) {
        if (emitter->localizeSound)
            audio->playSoundAt(emitter->sound, point, 1.0f, 1.0f);
        else
            audio->playSound(emitter->sound, 1.0f, 0.0f, 1.0f);
    }
    return debris;
}

Debris* WorldRenderer::spawnDebris(Emitter* emitter, const ax::Vec2& point)
{
    return emitter ? spawnDebrisWithChance(emitter, point, emitter->frequency) : nullptr;
}

Debris* WorldRenderer::spawnDebrisAtBlock(Emitter* emitter, const BaseBlock* block)
{
    if (!emitter || !block)
        return nullptr;
    const float u = float(ax::rand()) / float(ax::randMax);
    const float v = float(ax::rand()) / float(ax::randMax);
    const ax::Vec2 point = WorldZone::blockToPoint(block->getX(), block->getY()) +
        ax::Vec2((u - 0.5f) * kBlockSize, (v - 0.5f) * kBlockSize);
    return spawnDebrisWithChance(emitter, point, emitter->frequency);
}

}
