/*
 * Builds the stack of world layers and keeps the part of the zone in view drawn. Each update moves
 * the camera, queues the blocks that came into view, redraws queued blocks within a time budget
 * and then runs the block and liquid animations. A redraw gives all of a block's sprites back and
 * lets the front, back and base renderers make them anew; sprites of other atlases reach sibling
 * layers through the table of alternatives. Drawing order rests on the order in which layers are
 * added. Debris comes from a fixed pool that is filled on entering the first zone and kept until
 * the renderer is destroyed.
 */
#include "render/WorldRenderer.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <fmt/format.h>

#include "2d/Animation.h"
#include "2d/sprites/SpriteBatchNode.h"
#include "2d/sprites/SpriteFrame.h"
#include "2d/sprites/SpriteFrameCache.h"
#include "base/Configuration.h"
#include "base/Director.h"
#include "base/Log.h"
#include "base/Utils.h"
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
#include "world/BaseBlock.h"
#include "world/Entity.h"
#include "world/GameConfig.h"
#include "world/definitions/EntityConfig.h"
#include "world/physics/PhysicsDebugNode.h"
#include "world/Player.h"
#include "world/WorldZone.h"
#include "world/definitions/Emitter.h"
#include "world/physics/Physical.h"

namespace kelvor {

namespace {

// Set at the end of a successful init, so the renderer built last is the current one. The
// destructor clears it only if it still points to the renderer being destroyed.
WorldRenderer* current = nullptr;

constexpr const char* kMaskAtlas = "masks+hd2.png";
constexpr const char* kEffectAtlas = "effects+hd2.png";

enum class LayerKind { Blocks, EntityBatch, Creatures, Humans, Ghosts, EffectBatch, Labels, Pickups, Flashes,
    Vectors, PhysicsDebug };

// One row of the layer table. Only rows of kind Blocks carry a name, block layer and texture; the
// others leave them empty and are told apart by kind.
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

// Names a main layer and the siblings that take over sprites whose frame is in another atlas.
// Blocks are handed to the main layer alone, so an atlas absent from its row cannot be reached
// from it.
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
    // This is the spacing of floats just above 1. From 2 upwards neighbouring floats lie farther
    // apart, so the test amounts to equality there.
    constexpr float epsilon = 1.1920929e-7f;
    return std::abs(a.origin.x - b.origin.x) <= epsilon && std::abs(a.origin.y - b.origin.y) <= epsilon &&
           std::abs(a.size.width - b.size.width) <= epsilon && std::abs(a.size.height - b.size.height) <= epsilon;
}

// Both ends count: an origin of 6 and a width of 10 cover columns 6 to 16, eleven in all.
// queueRect walks its rectangle the same way, and the two must agree or blocks at the edge would
// be missed or queued twice.
bool inRect(const ax::Rect& rect, int32_t x, int32_t y)
{
    return float(x) >= rect.origin.x && float(x) <= rect.origin.x + rect.size.width && float(y) >= rect.origin.y &&
           float(y) <= rect.origin.y + rect.size.height;
}

}

// The result is autoreleased, so the caller has to add it to a parent or retain it. On failure the
// object is deleted directly, since nothing else holds it yet.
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

// Gives up the references that children of the scene do not cover: the crack animation and the one
// that fillDebrisPool took on each debris.
WorldRenderer::~WorldRenderer()
{
    if (crackAnimation)
        crackAnimation->release();
    if (current == this)
        current = nullptr;
    for (Debris* debris : debrisPool)
        debris->release();
}

// The order matters: the backdrops are added before the world node so as to be drawn under it, the
// layers need the world node as parent, and the sky and light need both nodes. The renderer
// becomes the current one last, so nobody gets it half built.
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

// Walks the layer table in order, each layer getting a higher z than the one before. The links
// between layers are made afterwards, because they are looked up by name and may point to rows
// further down. A layer that could not be made is simply left out of the links.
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
            // The debris share the z of the effect batch and are added after it, which draws them
            // right over it. Without the batch they take the next free z.
            buildDebrisLayer(effectBatch ? effectBatch->getLocalZOrder() : nextLayerZ());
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
    buildCrackAnimation();
}

int32_t WorldRenderer::nextLayerZ() const
{
    // Rises with each layer added, since it counts the children. While the layers are built this
    // node has two children, the backdrops and the world, so the first layer gets 0 + 2 = 2 and
    // the second 3. A layer that failed uses up no number.
    return int32_t(worldNode->getChildrenCount() + getChildrenCount());
}

ax::Node* WorldRenderer::addPlainLayer()
{
    ax::Node* layer = ax::Node::create();
    worldNode->addChildWithZOrder(layer, nextLayerZ());
    return layer;
}

// Returns null if the atlas cannot be loaded; users of the batches test for that. Such a batch
// draws sprites of its own texture only.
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

// The previous sky is taken out of the backdrops first, which drops the parent's reference to it.
// Null leaves the world without a sky.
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
    // Once another node replaces the lightmapper, removal from the parent may destroy it.
    // Forgetting the pointer here keeps update from asking a dead object which backdrops to show.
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

// A negative z stands for the next place on top. On failure no entry is made, so getLayer returns
// null for that name and callers have to test for it.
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

// Precomputes, for each of the 256 neighbour masks, the rotations of the corner pieces to draw.
// Bits 0 to 3 are the sides and bits 4 to 7 the diagonals, with diagonal 4 + n lying between the
// two sides in row n.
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
            // An outer corner has its diagonal set and both sides clear, an inner one both sides
            // set and the diagonal clear. Mask 16 gives the outer angle 0 and mask 3 the inner
            // angle 0; mask 15 gives all four inner angles, and mask 19 none at all.
            if (bit(diagonal) && !bit(a) && !bit(b))
                outer.push_back(angles[corner]);
            if (bit(a) && bit(b) && !bit(diagonal))
                inner.push_back(angles[corner]);
        }
    }
}

// Works for nodes whose user data is empty or a layer renderer, as set for sprites and sign
// labels. User data of another type would be misread, as the cast is unchecked.
BlockLayer WorldRenderer::getLayerOfNode(const ax::Node* node)
{
    const auto* renderer = node ? static_cast<const WorldLayerRenderer*>(node->getUserData()) : nullptr;
    return renderer ? renderer->getLayer() : BlockLayer::None;
}

// Sprites still in their renderer's batch go back to its pool. Other nodes, such as sign labels
// and letter borders, are not pooled and are just removed from their parent.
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
    // Makes the next view update queue the whole view, even if the rectangle happens to equal the
    // one of the last zone.
    forceRefresh = true;
    updateCamera(0.0f);
    if (debrisPool.empty())
        fillDebrisPool();
}

// Drops the redraw queue so that no block of the old zone is drawn later, then empties the layers.
// Block layers clear themselves, because their child is the sprite batch, which has to stay.
void WorldRenderer::leaveZone()
{
    earthquakeTimeLeft = 0.0f;
    shakeTimeLeft = 0.0f;
    forEachBackdrop([](Parallaxer* backdrop) { backdrop->clear(); });
    redrawQueue.clear();
    for (ax::Node* child : worldNode->getChildren()) {
        // The debris layer is passed over here; its sprites belong to the pool and have to go back
        // through returnActiveDebris, or the count of those in flight would be wrong.
        if (auto* renderer = dynamic_cast<WorldLayerRenderer*>(child))
            renderer->clear();
        else if (child != debrisLayer)
            child->removeAllChildren();
    }
    // Debris in flight leave their layer as they go back to the pool.
    returnActiveDebris();
}

// Swaps the atlas of the biome layers only. If the new atlas cannot be loaded, they keep their
// sprites and their old texture, though the name is already changed.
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
        // Cleared before the texture changes, because the sprites on the layer were cut from the
        // old atlas.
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

// Can be called again without harm, as a label or entity that has a parent stays where it is.
// Among entities with a spine, ghostly wins over human and human over creature. Others go into the
// entity batch, provided they use its texture; an entity that fits none of these gets no parent
// here.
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
    // A block being redrawn is ignored. Otherwise a redraw that itself asks for one would put the
    // block back in the queue again and again.
    if (!block->isRendering())
        redrawQueue.pushBack(block);
}

void WorldRenderer::clearRedrawQueue()
{
    redrawQueue.clear();
}

// Keeps the block's existing liquid sprite if there is one: it is passed back in with its z and
// not attached a second time. With no liquid, or a level of 0, the sprites are taken away instead.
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

// Uses the view of the last updateVisibleBlocks, margins included, and holds only while the zone
// is active.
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

// Follows the player from 64 above and keeps the view inside the zone, then places the world node
// so that the camera's point falls in the middle of the window.
void WorldRenderer::updateCamera(float dt)
{
    ax::Director* director = ax::Director::getInstance();
    const ax::Size window = director->getWindowSize();
    const ax::Vec2 origin = director->getVisibleOrigin();
    Player* player = Player::getCurrent();
    if (player)
        cameraTarget = player->getPosition();
    const ax::Vec2 wanted = (player ? player->getPosition() : camera) + ax::Vec2(0.0f, 64.0f);
    // Half the view in world units, so it shrinks as the zoom grows: a window 1280 wide with
    // origin 0 gives 640 at zoom 1 and 320 at zoom 2.
    const float hx = (window.width / 2 - origin.x) / zoom;
    const float hy = (window.height / 2 - origin.y) / zoom;
    const float zoneWidth = zone ? float(zone->getWidth()) * kBlockSize : 0.0f;
    const float zoneHeight = zone ? float(zone->getHeight()) * kBlockSize : 0.0f;
    ax::Vec2 target = wanted;
    // With hx = 640, a zone 8000 wide keeps x between 640 and 7360. The outer max wins if the zone
    // is narrower than the view, which then starts at the left edge.
    target.x = std::max(std::min(target.x, zoneWidth - hx), hx);
    // The zone reaches from 0 down to -zoneHeight. With hy = 360 and a height of 4000, y stays
    // between -3640 and -360; in a zone too low for the view the top edge wins.
    target.y = std::min(std::max(target.y, hy - zoneHeight), -hy);
    // Glides over short distances and jumps over long ones, as after a teleport. A frame of a
    // second or more jumps as well.
    if (dt < 1.0f && (target - camera).length() < kCameraJump) {
        ax::smoothApproach(&camera.x, target.x, dt, target.x == wanted.x ? 0.01f : 0.0f);
        ax::smoothApproach(&camera.y, target.y, dt, target.y == wanted.y ? 0.01f : 0.0f);
    } else {
        camera = target;
    }
    // For a camera at x = 1000, zoom 2 and a window 1280 wide the node goes to 640 - 2000 = -1360,
    // and the point 1000 * 2 - 1360 = 640 is the middle.
    worldNode->setPosition(ax::Vec2(window.width / 2 - camera.x * zoom, window.height / 2 - camera.y * zoom));
    worldNode->setScale(zoom);
    forEachBackdrop([this](Parallaxer* backdrop) {
        backdrop->setCameraPosition(camera);
        backdrop->setZoom(zoom);
    });
}

// Queues the blocks of a rectangle, last row and column included, except those in skip, which are
// already drawn. The zone must be set. Rounding down instead of cutting off matters left of the
// origin, where -0.5 has to become -1 and not 0.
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

// Compares the view in blocks with the last one and handles only the difference: blocks that came
// in are queued and those that left are detached. If the view moves from columns 6 to 27 to
// columns 7 to 28, only column 28 is queued and only column 6 detached.
void WorldRenderer::updateVisibleBlocks()
{
    if (!zone)
        return;
    const ax::Vec2 topLeft = zone->getTopLeftVisibleBlock();
    const ax::Vec2 bottomRight = zone->getBottomRightVisibleBlock();
    ax::Rect next;
    // The margins are wider on the left and below, since large items reach right and up from their
    // block and may show while the block itself is outside. Visible blocks (10, 5) to (26, 14)
    // give origin (6, 4) and size (21, 14), that is columns 6 to 27 and rows 4 to 18.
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
    // Set before the queue is drained in the same update, as isBlockVisible decides by it which
    // blocks get drawn.
    viewRect = next;
    previousViewRect = next;
    forceRefresh = false;
}

// Draws a block from nothing: all its sprites go back first, then the renderers make new ones. The
// rendering flag spans the whole of it, so that queueBlockRender ignores requests for this block
// meanwhile.
void WorldRenderer::redrawBlock(BaseBlock* block)
{
    block->setRendering(true);
    block->removeSpritesForLayer(BlockLayer::None);
    block->refresh();
    const Item* front = block->getFrontItem();
    WorldLayerRenderer* fronter = getLayer("fronter");
    // Whole fronts, and fronts whose frame is in the fronter atlas, go to the layer above
    // creatures, humans and liquids. A spriteZ of -1 keeps a front that is not whole on the lower
    // front layer, behind them.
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

// Redraws queued blocks until the budget in seconds is used up and leaves the rest for the next
// update. Blocks queued during a redraw are seen too, as the size is read anew each time.
void WorldRenderer::drainRedrawQueue()
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    size_t done = 0;
    while (done < redrawQueue.size()) {
        // The first block is taken without a look at the clock, so the queue gets shorter even if
        // the budget is tiny.
        if (done > 0 && std::chrono::duration<double>(Clock::now() - start).count() >= redrawBudget)
            break;
        BaseBlock* block = redrawQueue[done++];
        // Outside the view it would be drawn where nobody looks; it is queued again when it enters.
        if (isBlockVisible(block))
            redrawBlock(block);
    }
    // The remainder is copied once and swapped in; erasing from the front block by block would
    // move the whole queue each time.
    ax::RetainedVector<BaseBlock> rest;
    for (size_t i = done; i < redrawQueue.size(); ++i)
        rest.pushBack(redrawQueue[i]);
    redrawQueue.swap(rest);
}

// Advances one layer of a block by one animation step. The sprites of the last step are found by a
// tag made from the layer number, removed and replaced, so they do not pile up; the block's other
// sprites stay untouched.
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
        // All items share one step counter and wrap it to their own length: at step 7 an item with
        // three frames shows frame 1.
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
    // The low four bits of the neighbour mask pick the list of pieces, and the last piece of that
    // list is the one animated, just over the item's own z.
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

// An emitter of the front item takes precedence over that of the liquid. Two machines add effects
// of their own, but only while their front mod is not zero.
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
        // The spawn is subject to chance and may give no debris, so the upward speed is set only
        // on a real one.
        if (Emitter* steam = config->getEmitter("shadow steam"))
            if (Debris* debris = spawnDebrisWithChance(steam, centre + ax::Vec2(0.0f, 200.0f), steam->frequency))
                debris->getPhysical()->setVelocity(cpv(0, 80));
    }
}

// Skips what cannot be seen: an opaque front hides back and base, an opaque back hides the base.
// The bounds are strict here, so an origin of 6 and a width of 10 animate columns 6 to 15.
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

// Shows the next of three frames on each visible liquid sprite by moving its texture rectangle;
// the sprites themselves stay, so no block has to be redrawn.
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
        // The tag packs what is needed to find the picture: item code in the low byte, row in the
        // next, column in the third. 0x020105 means item 5, row 1, column 2. A low byte of 0 marks
        // a sprite that is not animated.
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
        // Goes to the sprite's cell within the frame and keeps its present size. A liquid lower
        // than a block takes the bottom part of the cell, hence the offset by the missing height.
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
        // Counted from now and not from the time that was due, so a long stall is followed by a
        // single step and not by a burst of them.
        nextAnimationTime = now + kAnimationInterval;
    }
    if (now >= nextLiquidTime) {
        animateLiquids();
        ++liquidStep;
        nextLiquidTime = now + kLiquidInterval;
    }
}

// The camera comes first, because the visible rectangle is read through the world node it moves.
// The view is updated before the queue is drained, so blocks that just came in can be drawn in the
// same frame.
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
    // Without the lightmapper the backdrops keep the visibility they were last given.
    if (lightmapper)
        setBackdropVisibility(lightmapper->isSkyVisible(), lightmapper->isCavernVisible());
}

// ---- Debris pool ----

void WorldRenderer::buildDebrisLayer(int32_t z)
{
    ax::TextureCache* cache = ax::Director::getInstance()->getTextureCache();
    debrisLayer = MaskedSpriteBatchNode::create(cache->addImage(kEffectAtlas), cache->addImage(kMaskAtlas),
        kDebrisPoolSize);
    if (!debrisLayer) {
        ax::logError("{}[WorldRenderer] The debris layer could not be made from {}\n", kEffectAtlas);
        return;
    }
    // Debris are masked sprites, which the engine batch of the effects cannot draw: they get a batch of their
    // own at its place, drawn right after it.
    worldNode->addChildWithZOrder(debrisLayer, z);
}

// Each debris is retained by the pool, so it outlives its time on the debris layer, and it knows
// its slot. If one cannot be made, the pool stays smaller; the other methods go by its real size.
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

// The pool is split in two: slots below activeDebris are in flight, the rest are free. Taking one
// just moves the border up by one; null means that all are in flight.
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
    // Swaps the returned debris with the last one in flight to keep the two parts unbroken. With
    // five in flight and slot 1 returned, the debris of slot 4 moves to slot 1, the returned one
    // goes to slot 4 and four remain. Both indices must follow, or the test above would refuse
    // them later.
    const int64_t last = --activeDebris;
    if (slot == last)
        return;
    Debris* moved = debrisPool[size_t(last)];
    debrisPool[size_t(slot)] = moved;
    moved->setPoolIndex(slot);
    debrisPool[size_t(last)] = debris;
    debris->setPoolIndex(last);
}

// Works from the last debris in flight downwards. Leaving the layer or being deactivated may
// already return a debris, so the count is compared before returning it here; either way it drops
// with each pass and the loop ends.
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

}
