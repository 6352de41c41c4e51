#include "render/WorldRenderer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iterator>

#include <fmt/format.h>

#include "2d/Animation.h"
#include "2d/sprites/SpriteBatchNode.h"
#include "2d/sprites/SpriteFrame.h"
#include "2d/sprites/SpriteFrameCache.h"
#include "base/Configuration.h"
#include "base/Director.h"
#include "base/Log.h"
#include "base/Random.h"
#include "base/Utils.h"
#include "base/actions/Animate.h"
#include "base/actions/CallFunc.h"
#include "base/actions/CallFuncN.h"
#include "base/actions/DelayTime.h"
#include "base/actions/FadeOut.h"
#include "base/actions/MoveBy.h"
#include "base/actions/ScaleBy.h"
#include "base/actions/Sequence.h"
#include "base/actions/Spawn.h"
#include "base/math/MathUtil.h"
#include "gui/MultiLabel.h"
#include "render/CavernRenderer.h"
#include "render/Debris.h"
#include "render/Lightmapper.h"
#include "render/MaskedSprite.h"
#include "render/MaskedSpriteBatchNode.h"
#include "render/SkyRenderer.h"
#include "render/VectorLayer.h"
#include "render/WorldLayerRenderer.h"
#include "renderer/TextureCache.h"
#include "base/AudioManager.h"
#include "base/NodeHelpers.h"
#include "base/ValueHelpers.h"
#include "world/BaseBlock.h"
#include "world/Entity.h"
#include "world/GameConfig.h"
#include "world/definitions/EntityConfig.h"
#include "world/physics/PhysicsDebugNode.h"
#include "world/Player.h"
#include "world/WorldZone.h"
#include "world/definitions/Emitter.h"
#include "world/physics/ChipmunkBody.h"
#include "world/physics/ChipmunkSpace.h"
#include "world/physics/Physical.h"

namespace kelvor {

namespace {

WorldRenderer* current = nullptr;

constexpr const char* kMaskAtlas = "masks+hd2.png";
constexpr const char* kEffectAtlas = "effects+hd2.png";

enum class LayerKind { Blocks, EntityBatch, Creatures, Humans, Ghosts, EffectBatch, Labels, Pickups, Flashes,
    Vectors, PhysicsDebug };

struct LayerEntry {
    LayerKind kind;
    const char* name;
    BlockLayer layer;
    const char* texture;
    bool biome;
};

constexpr LayerEntry blocks(const char* name, BlockLayer layer, const char* texture, bool biome = false)
{
    return {LayerKind::Blocks, name, layer, texture, biome};
}

constexpr LayerEntry node(LayerKind kind)
{
    return {kind, nullptr, BlockLayer::None, nullptr, false};
}

// Drawing order of the world's layers.
constexpr LayerEntry kLayers[] = {
    blocks("baseBiome", BlockLayer::Base, "front-0+hd2.png", true),
    blocks("base", BlockLayer::Base, "base+hd2.png"),
    blocks("baseAccents", BlockLayer::Base, "accents+hd2.png"),
    blocks("backBiome", BlockLayer::Back, "back+hd2.png", true),
    blocks("back", BlockLayer::Back, "back+hd2.png"),
    blocks("backAccents", BlockLayer::Back, "accents+hd2.png"),
    blocks("front-0b", BlockLayer::Front, "front-0+hd2.png"),
    blocks("front-1", BlockLayer::Front, "front-1+hd2.png"),
    blocks("front-0a", BlockLayer::Front, "front-0+hd2.png"),
    blocks("frontBiome", BlockLayer::Front, "front-0+hd2.png", true),
    blocks("front-alt-whole", BlockLayer::Front, "front-whole+hd2.png"),
    blocks("signs", BlockLayer::Front, "signs+hd2.png"),
    blocks("frontQuality", BlockLayer::Front, "front-quality+hd2.png"),
    node(LayerKind::EntityBatch),
    node(LayerKind::Creatures),
    node(LayerKind::Humans),
    blocks("liquid", BlockLayer::Liquid, "liquid+hd2.png"),
    blocks("fronterBiome", BlockLayer::Front, "front-whole+hd2.png", true),
    blocks("fronter", BlockLayer::Front, "front-whole+hd2.png"),
    blocks("fronterBase", BlockLayer::Front, "base+hd2.png"),
    blocks("fronterAccents", BlockLayer::Front, "accents+hd2.png"),
    node(LayerKind::Ghosts),
    node(LayerKind::EffectBatch),
    node(LayerKind::Labels),
    node(LayerKind::Pickups),
    node(LayerKind::Flashes),
    node(LayerKind::Vectors),
    node(LayerKind::PhysicsDebug),
};

constexpr const char* kEntityAtlas = "entities+hd2.png";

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
    if (crackAnimation)
        crackAnimation->release();
    if (current == this)
        current = nullptr;
    for (Debris* debris : debrisPool)
        debris->release();
}

bool WorldRenderer::initWithZone()
{
    if (!init())
        return false;
    buildBackdrops();
    worldNode = ax::Node::create();
    addChild(worldNode);
    buildLayers();
    buildLightAndSky();
    buildCornerTables();
    current = this;
    ax::logInfo("{}[WorldRenderer] Initialized\n");
    return true;
}

void WorldRenderer::buildLayers()
{
    for (const LayerEntry& entry : kLayers) {
        switch (entry.kind) {
        case LayerKind::Blocks:
            addLayer(entry.name, entry.layer, entry.texture, entry.biome, -1);
            break;
        case LayerKind::EntityBatch:
            entityBatch = addBatchLayer(kEntityAtlas);
            break;
        case LayerKind::Creatures:
            creatureLayer = addPlainLayer();
            break;
        case LayerKind::Humans:
            humanLayer = addPlainLayer();
            break;
        case LayerKind::Ghosts:
            ghostLayer = addPlainLayer();
            break;
        case LayerKind::EffectBatch:
            effectBatch = addBatchLayer(kEffectAtlas);
            break;
        case LayerKind::Labels:
            labelLayer = addPlainLayer();
            break;
        case LayerKind::Pickups:
            pickupLayer = addPlainLayer();
            break;
        case LayerKind::Flashes:
            flashLayer = addPlainLayer();
            break;
        case LayerKind::Vectors:
            vectorLayer = VectorLayer::create();
            worldNode->addChildWithZOrder(vectorLayer, nextLayerZ());
            break;
        case LayerKind::PhysicsDebug:
            physicsDebugNode = PhysicsDebugNode::create();
            physicsDebugNode->setVisible(false);
            worldNode->addChildWithZOrder(physicsDebugNode, nextLayerZ());
            break;
        }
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
    buildCrackAnimation();
}

int32_t WorldRenderer::nextLayerZ() const
{
    return int32_t(worldNode->getChildrenCount() + getChildrenCount());
}

ax::Node* WorldRenderer::addPlainLayer()
{
    ax::Node* layer = ax::Node::create();
    worldNode->addChildWithZOrder(layer, nextLayerZ());
    return layer;
}

ax::SpriteBatchNode* WorldRenderer::addBatchLayer(const char* textureFile)
{
    ax::Texture2D* texture = ax::Director::getInstance()->getTextureCache()->addImage(textureFile);
    ax::SpriteBatchNode* batch = texture ? ax::SpriteBatchNode::createWithTexture(texture) : nullptr;
    if (!batch) {
        ax::logError("{}[WorldRenderer] Layer {} could not be made\n", textureFile);
        return nullptr;
    }
    worldNode->addChildWithZOrder(batch, nextLayerZ());
    return batch;
}

void WorldRenderer::buildBackdrops()
{
    backdropNode = ax::Node::create();
    addChild(backdropNode);
    cavernBackdrop = CavernRenderer::create(zone);
    if (cavernBackdrop)
        backdropNode->addChild(cavernBackdrop);
}

void WorldRenderer::buildLightAndSky()
{
    SkyRenderer* sky = SkyRenderer::create(zone);
    setSkyBackdrop(sky);
    lightmapper = Lightmapper::create(zone);
    lightmapper->setSkyRenderer(sky);
    setLightMap(lightmapper);
}

void WorldRenderer::setSkyBackdrop(Parallaxer* sky)
{
    if (skyBackdrop)
        skyBackdrop->removeFromParent();
    skyBackdrop = sky;
    if (sky)
        backdropNode->addChild(sky);
}

void WorldRenderer::setLightMap(ax::Node* node)
{
    if (lightMap == lightmapper && node != lightmapper)
        lightmapper = nullptr;
    if (lightMap)
        lightMap->removeFromParent();
    lightMap = node;
    // Over the world node, under nothing else of the world renderer.
    if (node)
        addChildWithZOrder(node, worldNode->getLocalZOrder());
}

void WorldRenderer::setBackdropVisibility(bool sky, bool cavern)
{
    if (skyBackdrop)
        skyBackdrop->setVisible(sky);
    if (cavernBackdrop)
        cavernBackdrop->setVisible(cavern);
}

void WorldRenderer::forEachBackdrop(const std::function<void(Parallaxer*)>& action) const
{
    if (cavernBackdrop)
        action(cavernBackdrop);
    if (skyBackdrop)
        action(skyBackdrop);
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
    worldNode->addChildWithZOrder(renderer, z >= 0 ? z : nextLayerZ());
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
    forEachBackdrop([](Parallaxer* backdrop) { backdrop->rebuild(); });
    forceRefresh = true;
    updateCamera(0.0f);
    if (debrisPool.empty())
        fillDebrisPool();
}

void WorldRenderer::leaveZone()
{
    earthquakeTimeLeft = 0.0f;
    shakeTimeLeft = 0.0f;
    forEachBackdrop([](Parallaxer* backdrop) { backdrop->clear(); });
    redrawQueue.clear();
    for (ax::Node* child : worldNode->getChildren()) {
        if (auto* renderer = dynamic_cast<WorldLayerRenderer*>(child))
            renderer->clear();
        else if (child != debrisLayer)
            child->removeAllChildren();
    }
    // Debris in flight leave their layer as they go back to the pool.
    returnActiveDebris();
}

void WorldRenderer::setBiome(const std::string& name)
{
    biome = name == "plain" ? "temperate" : name;
    ax::Texture2D* texture =
        ax::Director::getInstance()->getTextureCache()->addImage(fmt::format("biome-{}+hd2.png", biome));
    if (!texture) {
        ax::logWarn("{}[WorldRenderer] No atlas for biome {}\n", biome);
        return;
    }
    for (const auto& entry : layers) {
        WorldLayerRenderer* renderer = entry.second;
        if (!renderer->isBiome())
            continue;
        renderer->clear();
        renderer->getBatchNode()->setTexture(texture);
    }
}

Entity* WorldRenderer::createEntity(int32_t code, const std::string& name, const ax::ValueMap& details)
{
    Entity* entity = Entity::createForCode(code, name, details);
    if (entity)
        placeEntity(entity);
    return entity;
}

void WorldRenderer::placeEntity(Entity* entity)
{
    if (MultiLabel* label = entity->getNameLabel(); label && labelLayer && !label->getParent())
        labelLayer->addChild(label);
    const EntityConfig* config = entity->getConfig();
    ax::Node* layer = nullptr;
    if (config && !config->spine.empty())
        layer = config->ghostly ? ghostLayer : entity->isHuman() ? humanLayer : creatureLayer;
    else if (entityBatch && entity->getTexture() == entityBatch->getTexture())
        layer = entityBatch;
    if (layer && !entity->getParent())
        layer->addChild(entity);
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
    forEachBackdrop([this](Parallaxer* backdrop) {
        backdrop->setCameraPosition(camera);
        backdrop->setZoom(zoom);
    });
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
    // Every sprite of the block went above, its liquid's too: without this a liquid vanishes once its block
    // is redrawn or scrolls back into view.
    renderLiquid(block);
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

void WorldRenderer::animateBlockLayer(BaseBlock* block, BlockLayer blockLayer, WorldLayerRenderer* renderer)
{
    Item* item = block->getLayerItem(blockLayer);
    if (!item || !renderer)
        return;
    const int32_t mod = blockLayer == BlockLayer::Base ? 0 : blockLayer == BlockLayer::Back ? block->getBackMod()
                                                                                           : block->getFrontMod();
    const int32_t layerNumber = int32_t(blockLayer);
    if (!item->animationFrames.empty()) {
        const int32_t animationTag = 48 - layerNumber;
        block->removeSpriteByTag(animationTag);
        ax::SpriteFrame* frame = item->animationFrames[size_t(animationStep) % item->animationFrames.size()];
        if (MaskedSprite* sprite = renderer->addSprite(block, nullptr, frame, false, true, uint8_t(item->mod), mod,
                2, true)) {
            sprite->setColor(item->animationColor);
            sprite->setTag(animationTag);
        }
    }
    if (item->glow > 0)
        if (ax::Node* top = block->getTopSpriteForLayer(blockLayer))
            top->setOpacity(uint8_t(240 + (uint32_t(ax::getRandomEngine()()) >> 28)));
    const auto& pieces = item->animationContinuity[block->getNeighbourMask(blockLayer) & 15];
    if (pieces.empty() || pieces.back().frames.empty())
        return;
    const ContinuityPiece& piece = pieces.back();
    const int32_t continuityTag = 45 - layerNumber;
    block->removeSpriteByTag(continuityTag);
    ax::SpriteFrame* frame = piece.frames[size_t(animationStep) % piece.frames.size()];
    if (MaskedSprite* sprite = renderer->addSprite(block, nullptr, frame, true, true,
            WorldLayerRenderer::kPlaceRotation, piece.rotation, item->spriteZ + 1, true)) {
        sprite->setOpacity(uint8_t(std::min<uint32_t>(item->animationContinuityOpacity, 255)));
        sprite->setTag(continuityTag);
    }
}

void WorldRenderer::launchBlockDebris(BaseBlock* block)
{
    const Item* front = block->getFrontItem();
    const Item* liquid = block->getLiquidItem();
    if (Emitter* emitter = front && front->emitter ? front->emitter : liquid ? liquid->emitter : nullptr)
        spawnDebrisAtBlock(emitter, block);
    if (!front || block->getFrontMod() == 0)
        return;
    GameConfig* config = GameConfig::getCurrent();
    const ax::Vec2 centre = WorldZone::blockToPoint(block->getX(), block->getY());
    if (front->code == 880 && config) {
        if (Emitter* sparkle = config->getEmitter("sparkle up"))
            for (const ax::Vec2& offset : {ax::Vec2(40.0f, 160.0f), ax::Vec2(120.0f, 160.0f)})
                spawnDebrisWithChance(sparkle, centre + offset, sparkle->frequency);
    } else if (front->code == 894 && config) {
        if (Emitter* steam = config->getEmitter("shadow steam"))
            if (Debris* debris = spawnDebrisWithChance(steam, centre + ax::Vec2(0.0f, 200.0f), steam->frequency))
                debris->getPhysical()->setVelocity(cpv(0, 80));
    }
}

void WorldRenderer::animateVisibleBlocks()
{
    if (!zone)
        return;
    WorldLayerRenderer* base = getLayer("base");
    WorldLayerRenderer* back = getLayer("back");
    WorldLayerRenderer* front = getLayer("front-0a");
    const int32_t left = int32_t(std::floor(viewRect.origin.x));
    const int32_t top = int32_t(std::floor(viewRect.origin.y));
    for (int32_t y = top; float(y) < viewRect.origin.y + viewRect.size.height; ++y)
        for (int32_t x = left; float(x) < viewRect.origin.x + viewRect.size.width; ++x) {
            BaseBlock* block = zone->getBlock(x, y, false);
            if (!block)
                continue;
            launchBlockDebris(block);
            const bool frontOpaque = block->isFrontOpaque();
            if (!frontOpaque && !block->isBackOpaque())
                animateBlockLayer(block, BlockLayer::Base, base);
            if (!frontOpaque)
                animateBlockLayer(block, BlockLayer::Back, back);
            animateBlockLayer(block, BlockLayer::Front, front);
        }
}

void WorldRenderer::animateLiquids()
{
    WorldLayerRenderer* liquid = getLayer("liquid");
    GameConfig* config = GameConfig::getCurrent();
    if (!liquid || !config)
        return;
    const int32_t step = liquidStep % 3 + 1;
    ax::SpriteFrameCache* frames = ax::SpriteFrameCache::getInstance();
    for (ax::Node* child : liquid->getBatchNode()->getChildren()) {
        const int32_t tag = child->getTag();
        if (!child->isVisible() || (tag & 0xff) == 0)
            continue;
        const Item* item = config->getItem(uint16_t(tag & 0xff));
        ax::SpriteFrame* frame = item ? frames->findFrame(fmt::format("{}-{}", item->name, step)) : nullptr;
        auto* sprite = dynamic_cast<MaskedSprite*>(child);
        if (!frame || !sprite)
            continue;
        const ax::Rect current = sprite->getTextureRect();
        const float column = float((tag >> 16) & 0xff);
        const float row = float((tag >> 8) & 0xff);
        const ax::Rect& rect = frame->getRect();
        sprite->setTextureRect(ax::Rect(column * kBlockSize + rect.origin.x,
            row * kBlockSize + rect.origin.y + (kBlockSize - current.size.height), current.size.width,
            current.size.height));
    }
}

void WorldRenderer::runTicks()
{
    const double now = zone ? zone->now() : ax::utils::getTimeInSeconds();
    if (now >= nextAnimationTime) {
        animateVisibleBlocks();
        ++animationStep;
        nextAnimationTime = now + kAnimationInterval;
    }
    if (now >= nextLiquidTime) {
        animateLiquids();
        ++liquidStep;
        nextLiquidTime = now + kLiquidInterval;
    }
}

void WorldRenderer::update(float dt)
{
    Node::update(dt);
    setVisible(true);
    updateCamera(dt);
    forEachBackdrop([dt](Parallaxer* backdrop) { backdrop->update(dt); });
    const ax::Size window = ax::Director::getInstance()->getWindowSize();
    visibleWorldRect = ax::Rect(screenToWorld(ax::Vec2()), ax::Size(window.width / zoom, window.height / zoom));
    updateVisibleBlocks();
    drainRedrawQueue();
    runTicks();
    followPhysicsBodies(dt);
    updateShake(dt);
    if (lightMap)
        lightMap->update(dt);
    if (lightmapper)
        setBackdropVisibility(lightmapper->isSkyVisible(), lightmapper->isCavernVisible());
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

Debris* WorldRenderer::spawnDebrisAtBlock(Emitter* emitter, BaseBlock* block)
{
    if (!emitter || !block)
        return nullptr;
    const float u = float(ax::rand()) / float(ax::randMax);
    const float v = float(ax::rand()) / float(ax::randMax);
    const ax::Vec2 point = WorldZone::blockToPoint(block->getX(), block->getY()) +
        ax::Vec2((u - 0.5f) * kBlockSize, (v - 0.5f) * kBlockSize);
    return spawnDebrisWithChance(emitter, point, emitter->frequency);
}

// Effects.

namespace {

constexpr float kFragmentHalfSpread = 40.0f;
// Only sprites of these atlases break into fragments.
constexpr const char* kFragmentLayers[] = {"base", "back", "fronter", "fronterBiome"};

// The design's chance rolls and spreads divide the 0..32767 generator by its maximum: [0, 1].
float randUnit()
{
    return float(ax::rand()) / float(ax::randMax);
}

float uniform()
{
    return ax::random(0.0f, 1.0f);
}

ax::CallFuncN* removeSelf()
{
    return ax::CallFuncN::create([](ax::Node* node) { node->removeFromParent(); });
}

double nowOf(const WorldZone* zone)
{
    return zone ? zone->now() : ax::utils::getTimeInSeconds();
}

bool endsWith(const std::string& text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

struct ExplosionRule {
    const char* suffix;
    const char* sound;
    const char* framePrefix;
    const char* cloud;
    int32_t frames;
    float shakeFactor;
    float cloudAmount;
};

// Matched in order by the end of the effect's name; the last row takes every other bomb.
constexpr ExplosionRule kExplosionRules[] = {
    {"stomp", "ExplosionPip", nullptr, "explosion cloud small", 6, -1.0f, 0.15f},
    {"fire", "ExplosionIncendiary", "boom-incendiary", "explosion cloud small", 6, 0.7f, 0.65f},
    {"acid", "ExplosionIncendiary", "boom-acid", "explosion cloud steam", 5, 0.7f, 0.25f},
    {"frost", "ExplosionPip", "boom-frost", "explosion cloud steam", 6, 0.7f, 0.3f},
    {"electric", "electrical_burst_01", "boom-electric", "explosion cloud small", 6, 0.7f, 0.3f},
    {"teleport", "electrical_fuse_burst_08", "boom-teleport", "explosion cloud small", 7, 0.45f, 0.0f},
    {"", nullptr, "boom", "explosion cloud small", 7, 1.0f, 1.0f},
};

const ExplosionRule& explosionRuleFor(const std::string& name)
{
    for (const ExplosionRule& rule : kExplosionRules)
        if (endsWith(name, rule.suffix))
            return rule;
    return kExplosionRules[std::size(kExplosionRules) - 1];
}

Emitter* emitterNamed(const std::string& name)
{
    GameConfig* config = GameConfig::getCurrent();
    return config ? config->getEmitter(name) : nullptr;
}

}

void WorldRenderer::buildCrackAnimation()
{
    std::vector<ax::SpriteFrame*> cracks;
    for (const char* name : {"crack-1", "crack-2", "crack-3"})
        if (ax::SpriteFrame* frame = ax::SpriteFrameCache::getInstance()->findFrame(name))
            cracks.push_back(frame);
    if (cracks.empty())
        return;
    crackAnimation = ax::Animation::createWithSpriteFrames(cracks, 1.0f, 1);
    if (crackAnimation)
        crackAnimation->retain();
}

void WorldRenderer::playEmitterSound(const Emitter* emitter, const ax::Vec2& point)
{
    AudioManager* audio = emitter->sound.empty() ? nullptr : AudioManager::getInstance();
    if (!audio)
        return;
    if (emitter->localizeSound)
        audio->playSoundAt(emitter->sound, point, 1.0f, 1.0f);
    else
        audio->playSound(emitter->sound, 1.0f, 0.0f, 1.0f);
}

void WorldRenderer::spawnDebrisByName(const std::string& name, const ax::Vec2& point, float chance)
{
    if (Emitter* emitter = emitterNamed(name))
        spawnDebrisWithChance(emitter, point, chance);
}

bool WorldRenderer::isPointVisible(const ax::Vec2& point) const
{
    const ax::Vec2 block = WorldZone::pointToBlock(point);
    return block.x >= viewRect.origin.x && block.x <= viewRect.origin.x + viewRect.size.width &&
           block.y >= viewRect.origin.y && block.y <= viewRect.origin.y + viewRect.size.height;
}

void WorldRenderer::playEffect(const std::string& name, int64_t count, const ax::Vec2& point)
{
    if (Emitter* emitter = emitterNamed(name)) {
        if (!isPointVisible(point)) {
            playEmitterSound(emitter, point);
            return;
        }
        for (int64_t i = 0; i < count; ++i)
            spawnDebrisWithChance(emitter, point, emitter->frequency);
        return;
    }
    if (name == "earthquake") {
        earthquakeTimeLeft = float(count);
        earthquakeOrigin = point;
        return;
    }
    if (name.rfind("levelup", 0) == 0) {
        if (Player* player = Player::getCurrent())
            player->setLevelUpUntil(nowOf(zone) + 2.5);
        if (AudioManager* audio = AudioManager::getInstance())
            audio->playSound("sfx-flourish-1", 1.0f, 0.0f, 1.0f);
        return;
    }
    if (name.rfind("bomb", 0) == 0)
        playExplosion(name, count, point);
}

void WorldRenderer::playExplosion(const std::string& name, int64_t count, const ax::Vec2& point)
{
    const Player* player = Player::getCurrent();
    const ax::Vec2 playerPoint = player ? player->getPosition() : camera;
    const float blocksAway = (point - playerPoint).length() / kBlockSize;
    if (!(blocksAway < 100.0f))
        return;
    const ExplosionRule& rule = explosionRuleFor(name);
    const float n = float(count);
    if (isPointVisible(point)) {
        launchExplosionClouds(count, point, rule.cloud, rule.cloudAmount);
        if (rule.framePrefix) {
            showExplosionSprite(rule.framePrefix, rule.frames, count, point);
            // The blast lights the sky the nearer it is to the player.
            if (lightmapper)
                lightmapper->setFlash(ax_util::lerpClamped(1.0f, 0.0f, blocksAway / 20));
        }
    }
    const float shakeFactor = rule.shakeFactor < 0 ? std::clamp(0.2f * n + 0.4f, 0.0f, 1.0f) : rule.shakeFactor;
    shakeTimeLeft = std::max(shakeTimeLeft, ax_util::lerpClamped(0.2f * n, 0.0f, blocksAway / 20) * shakeFactor);
    const char* sound = rule.sound;
    if (!sound)
        sound = blocksAway >= 30 ? "ExplosionDistant" : count >= 6 ? "ExplosionPop" : "ExplosionPip";
    if (AudioManager* audio = AudioManager::getInstance())
        audio->playSoundAt(sound, point, 1.0f, 2.0f);
}

void WorldRenderer::launchExplosionClouds(int64_t count, const ax::Vec2& point, const std::string& cloud, float amount)
{
    const float n = float(count);
    Emitter* emitter = amount > 0 ? emitterNamed(cloud) : nullptr;
    if (emitter) {
        const float launches = std::floor(ax::random(2 * n, 3.5f * n)) * amount;
        const float pull = n * amount / 3;
        for (int64_t i = 0; float(i) < launches; ++i) {
            Debris* debris = spawnDebrisWithChance(emitter, point, emitter->frequency);
            if (!debris)
                continue;
            const ax::Vec2 pulled = point * (1 - pull) + debris->getPosition() * pull;
            debris->getPhysical()->setPosition(cpv(pulled.x, pulled.y));
            debris->setPosition(pulled);
            debris->setScale(debris->getScale() * ax_util::lerpClamped(0.5f, 1.0f, pull));
        }
    }
    Emitter* large = amount > 0.25f ? emitterNamed("explosion cloud large") : nullptr;
    if (!large)
        return;
    const float launches = std::floor(ax::random(0.3f * n, 0.6f * n)) * amount;
    for (int64_t i = 0; float(i) < launches; ++i)
        spawnDebrisWithChance(large, point, large->frequency);
}

void WorldRenderer::showExplosionSprite(const std::string& prefix, int32_t frames, int64_t count, const ax::Vec2& point)
{
    ax::SpriteFrameCache* cache = ax::SpriteFrameCache::getInstance();
    ax::SpriteFrame* first = cache->findFrame(fmt::format("explosions/{}-1", prefix));
    if (!effectBatch || !first)
        return;
    std::vector<ax::SpriteFrame*> animationFrames;
    for (int32_t i = 1; i <= frames; ++i)
        if (ax::SpriteFrame* frame = cache->findFrame(fmt::format("explosions/{}-{}", prefix, i)))
            animationFrames.push_back(frame);
    ax::Animation* animation = ax::Animation::createWithSpriteFrames(animationFrames, 0.08f, 1);
    ax::Sprite* sprite = ax::Sprite::createWithSpriteFrame(first);
    if (!animation || !sprite)
        return;
    const float n = float(count);
    sprite->setScale(ax::random(0.4f * n, 0.5f * n));
    sprite->setPosition(point);
    sprite->setRotation(ax::random(0.0f, 360.0f));
    effectBatch->addChild(sprite);
    sprite->runAction(ax::Sequence::create(
        {ax::Spawn::create({ax::Animate::create(animation), ax::ScaleBy::create(0.3f, 0.15f * n)}), removeSelf()}));
}

void WorldRenderer::followPhysicsBodies(float dt)
{
    ChipmunkSpace* space = zone ? zone->getSpace() : nullptr;
    if (!space)
        return;
    space->eachBody([this, dt](ChipmunkBody* body) { followBody(body, dt); });
}

void WorldRenderer::followBody(ChipmunkBody* body, float dt)
{
    if (body->getType() == ChipmunkBody::STATIC)
        return;
    const cpVect point = body->getPosition();
    if (auto* entity = dynamic_cast<Entity*>(body->getOwner())) {
        const ax::Size size = entity->getContentSize();
        const float margin = std::max(size.width, size.height);
        ax::Rect near = visibleWorldRect;
        near.origin -= ax::Vec2(margin, margin);
        near.size = ax::Size(near.size.width + 2 * margin, near.size.height + 2 * margin);
        entity->updatePosition(dt, near.containsPoint(ax::Vec2(float(point.x), float(point.y))));
    } else if (auto* node = dynamic_cast<ax::Node*>(body->getOwner())) {
        node->setPosition(ax::Vec2(float(point.x), float(point.y)));
        node->setRotation(body->getAngle() * 57.29578f);
    }
}

void WorldRenderer::updateShake(float dt)
{
    Player* player = Player::getCurrent();
    const ax::Vec2 playerPoint = player ? player->getPosition() : camera;
    const float f = std::clamp(earthquakeTimeLeft * 0.125f, 0.0f, 1.0f);
    float g = 0.0f;
    float h = 0.0f;
    if (earthquakeTimeLeft > 0) {
        earthquakeTimeLeft -= dt;
        g = std::clamp(1 - (playerPoint - earthquakeOrigin).length() / kBlockSize / 300, 0.1f, 1.0f);
        h = ax_util::lerpClamped(0.0f, 9.6f, g * f);
        Physical* physical = player ? player->getPhysical() : nullptr;
        ChipmunkBody* body = physical ? physical->getBody() : nullptr;
        if (body && g * f > 0.5f && player->isOnGround() && randUnit() < dt) {
            const float o = ax_util::lerpClamped(15.0f, 50.0f, g * f) * kBlockSize;
            const float u = uniform();
            const float v = uniform();
            body->applyImpulseAtLocalPoint(cpv((2 * u * o - o) * 0.5f, (v * 1.84f + 0.5f) * kBlockSize), cpvzero);
        }
    }
    if (AudioManager* audio = AudioManager::getInstance())
        audio->setAmbience("earthquake", 1.0f, std::clamp(g * f * 5, 0.0f, 1.0f));
    if (shakeTimeLeft > 0) {
        shakeTimeLeft -= dt;
        h += ax_util::lerpClamped(0.0f, 80.0f, shakeTimeLeft * 0.5f);
    }
    shakeOffset = ax::Vec2();
    if (h <= 0)
        return;
    const float u = uniform();
    const float v = uniform();
    shakeOffset = ax::Vec2((2 * u * h - h) * 0.5f, (2 * v * h - h) * 0.5f);
    worldNode->setPosition(worldNode->getPosition() + shakeOffset);
}

MultiLabel* WorldRenderer::showFloatingText(const std::string& text, const ax::Vec2& point, const ax::Color3B& color,
    bool shortDisplay)
{
    MultiLabel* label = MultiLabel::create("console+hd.fnt", text);
    if (!label)
        return nullptr;
    label->setScale(0.8f);
    label->setColor(color);
    label->setOpacity(222);
    label->setPosition(point);
    labelLayer->addChild(label);
    const float seconds = shortDisplay ? 1.5f : 3.0f;
    label->runAction(ax::Spawn::create({ax::MoveBy::create(seconds, ax::Vec2(0.0f, shortDisplay ? 25.0f : 40.0f)),
        ax::Sequence::create({ax::DelayTime::create(seconds - 0.5f), ax::FadeOut::create(0.5f), removeSelf()})}));
    return label;
}

void WorldRenderer::showItemPickup(Item* item, const ax::Vec2& point)
{
    if (!item || !item->inventoryFrame || !zone || zone->getState() != WorldZone::ACTIVE)
        return;
    ax::Sprite* sprite = ax::Sprite::createWithSpriteFrame(item->inventoryFrame);
    if (!sprite)
        return;
    sprite->setPosition(point);
    sprite->setScale(0.5f);
    sprite->setBlendFunc({ax::backend::BlendFactor::ONE, ax::backend::BlendFactor::ONE_MINUS_SRC_COLOR});
    sprite->setColor(item->spriteColor);
    pickupLayer->addChild(sprite);
    ax_util::fadeOutAndRemove(sprite, 0.5f);
    sprite->runAction(ax::MoveBy::create(0.5f, ax::Vec2(0.0f, 88.0f)));
}

ax::FiniteTimeAction* WorldRenderer::generateMiningCracks(BaseBlock* block, BlockLayer layer, float duration)
{
    if (!block)
        return nullptr;
    ax::SpriteFrame* frame = ax::SpriteFrameCache::getInstance()->findFrame("crack-1");
    ax::Sprite* sprite = frame ? ax::Sprite::createWithSpriteFrame(frame) : ax::Sprite::create();
    if (!sprite)
        return nullptr;
    const ax::Size& size = sprite->getContentSize();
    if (size.width > 0 && size.height > 0)
        ax_util::scaleToSize(sprite, ax::Size(kBlockSize, kBlockSize), false);
    sprite->setPosition(WorldZone::blockToPoint(block->getX(), block->getY()));
    // Without the effect atlas the cracks are not seen, but the mining still takes its time.
    ax::Node* parent = effectBatch ? static_cast<ax::Node*>(effectBatch) : flashLayer;
    parent->addChild(sprite);
    ax::FiniteTimeAction* cracks = crackAnimation ? static_cast<ax::FiniteTimeAction*>(ax::Animate::create(crackAnimation))
                                                  : ax::DelayTime::create(duration);
    cracks->setDuration(duration);
    ax::Sequence* sequence =
        ax::Sequence::create({cracks, ax::CallFunc::create([block, layer] { block->finishMining(layer); })});
    sprite->runAction(sequence);
    return sequence;
}

void WorldRenderer::spawnMiningFragments(BaseBlock* block, BlockLayer layer, bool steam)
{
    if (!block)
        return;
    const double now = nowOf(zone);
    if (now <= nextFragmentTime)
        return;
    nextFragmentTime = now + kFragmentInterval;
    spawnBlockFragments(block, layer, steam, ax::random(2, 4));
}

void WorldRenderer::spawnBlockFragments(BaseBlock* block, BlockLayer layer, bool steam, int32_t count)
{
    if (!block || activeDebris >= kDebrisPoolSize)
        return;
    auto* sprite = dynamic_cast<ax::Sprite*>(block->getSpriteForLayer(layer));
    auto* renderer = sprite ? static_cast<WorldLayerRenderer*>(sprite->getUserData()) : nullptr;
    if (!renderer)
        return;
    ax::Texture2D* texture = renderer->getBatchNode()->getTexture();
    const bool fragmentable = std::any_of(std::begin(kFragmentLayers), std::end(kFragmentLayers), [&](const char* name) {
        const WorldLayerRenderer* candidate = getLayer(name);
        return candidate && candidate->getBatchNode()->getTexture() == texture;
    });
    if (!fragmentable)
        return;
    const ax::Vec2 centre = WorldZone::blockToPoint(block->getX(), block->getY());
    const Player* player = Player::getCurrent();
    ax::Vec2 direction = centre - (player ? player->getPosition() : camera);
    direction.normalize();
    const ax::Vec2 base = direction * ax::random(1000.0f, 2500.0f);
    const float r1 = uniform() * 0.2f - 0.1f;
    const float r2 = uniform() * 0.2f - 0.1f;
    const ax::Vec2 velocity(base.x * r1 + base.y * r2, base.y * r1 - base.x * r2);
    const float a = randUnit();
    const float b = randUnit();
    const ax::Vec2 start = centre + ax::Vec2((2 * a - 1) * kFragmentHalfSpread, (2 * b - 1) * kFragmentHalfSpread);
    Emitter* steamEmitter = steam ? emitterNamed("steam") : nullptr;
    for (int32_t i = 0; i < count; ++i) {
        if (steam && !steamEmitter)
            return;
        Debris* debris = takeDebris();
        if (!debris)
            return;
        debris->setRotation(uniform() * 360.0f);
        if (!steam) {
            debris->launchFragment(sprite, start, velocity);
            continue;
        }
        debris->launch(steamEmitter, start);
        debris->getPhysical()->setVelocity(cpv(velocity.x * 0.5f, velocity.y * 0.5f));
        debris->setColor(ax::Color3B(90, 60, 30));
        debris->setScale(debris->getScale() * 0.5f);
        nextFragmentTime += 0.05;
    }
}

void WorldRenderer::showMiningFlash(ax::Sprite* sprite)
{
    if (!sprite)
        return;
    for (int i = 0; i < 3; ++i) {
        ax::Sprite* flash = ax::Sprite::createWithTexture(sprite->getTexture());
        if (!flash)
            return;
        flash->setBlendFunc({ax::backend::BlendFactor::ONE_MINUS_SRC_ALPHA, ax::backend::BlendFactor::ONE});
        flash->setTextureRect(sprite->getTextureRect());
        flash->setPosition(sprite->getPosition());
        flash->setRotation(sprite->getRotation());
        flash->setFlippedX(sprite->isFlippedX());
        flash->setScaleXY(sprite->getScaleX(), sprite->getScaleY());
        flashLayer->addChildWithZOrder(flash, 20);
        ax_util::fadeOutAndRemove(flash, 0.25f);
    }
}

}
