#include "world/WorldZone.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "2d/sprites/SpriteFrameCache.h"
#include "base/Clock.h"
#include "base/Configuration.h"
#include "base/Director.h"
#include "base/Log.h"
#include "base/Utils.h"
#include "base/events/EventDispatcher.h"
#include "base/math/MathUtil.h"
#include "gui/DefaultInputManager.h"
#include "render/Debris.h"
#include "render/SceneRenderer.h"
#include "render/WorldRenderer.h"
#include "base/AudioManager.h"
#include "shell/GameManager.h"
#include "base/NodeHelpers.h"
#include "shell/TcpClient.h"
#include "base/ValueHelpers.h"
#include "world/BaseBlock.h"
#include "world/Entity.h"
#include "world/EntityAnimatedAvatar.h"
#include "world/GameConfig.h"
#include "world/MetaBlock.h"
#include "world/Player.h"
#include "world/WorldChunk.h"
#include "world/definitions/Emitter.h"
#include "world/definitions/MutableEmitter.h"
#include "world/physics/ChipmunkShape.h"
#include "world/physics/ChipmunkSpace.h"
#include "world/physics/Physical.h"

namespace kelvor {

namespace {

WorldZone* current = nullptr;
double physicsAccumulator = 0.0;
constexpr int32_t kPlayerCode = 0;
constexpr int32_t kMaxZoneSide = 32767;
constexpr uint8_t kRequestChunksMessage = 16;
constexpr uint8_t kReleasedChunksMessage = 25;
constexpr uint8_t kBookmarkMessage = 62;
constexpr uint32_t kAlertNotification = 1;

uint8_t biomeValue(const std::string& name)
{
    static const std::pair<const char*, uint8_t> values[] = {{"plain", 0}, {"temperate", 0}, {"hell", 1},
        {"arctic", 2}, {"brain", 3}, {"desert", 4}, {"deep", 6}, {"space", 7}};
    if (name.empty())
        return 5;
    for (const auto& [biomeName, value] : values)
        if (name == biomeName)
            return value;
    return 0;
}

// Characters 2 to 9 of an id of at least ten characters, as far as they are hexadecimal digits.
int64_t seedFromId(const std::string& id)
{
    if (id.size() < 10)
        return 0;
    int64_t seed = 0;
    for (size_t i = 2; i < 10; ++i) {
        const char c = id[i];
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0)
            break;
        seed = seed * 16 + digit;
    }
    return seed;
}

// A whole number from 1 to the limit, or 0 for anything else.
int32_t positiveSide(const ax::Value& value, int32_t limit)
{
    const auto kind = value.getType();
    if (kind != ax::Value::Type::INTEGER && kind != ax::Value::Type::UNSIGNED && kind != ax::Value::Type::INT64 &&
        kind != ax::Value::Type::UINT64)
        return 0;
    const int64_t side = value.asInt64();
    return side >= 1 && side <= limit ? int32_t(side) : 0;
}

int16_t clampToInt16(int64_t value)
{
    return int16_t(std::clamp<int64_t>(value, INT16_MIN, INT16_MAX));
}

void smoothTowards(float& value, float target, float dt, float speed)
{
    // Without a speed the value takes its target at once, also on a frame of no time.
    if (speed <= 0.0f) {
        value = target;
        return;
    }
    ax::smoothApproach(&value, target, dt, speed);
}

}

WorldZone::WorldZone(GameManager* manager) : manager(manager)
{
    pool.reserve(kPooledChunks);
}

WorldZone* WorldZone::create(GameManager* manager)
{
    auto* zone = new WorldZone(manager);
    if (!zone->init()) {
        delete zone;
        return nullptr;
    }
    zone->autorelease();
    current = zone;
    return zone;
}

WorldZone* WorldZone::getCurrent()
{
    return current;
}

double WorldZone::getPhysicsAccumulator()
{
    return physicsAccumulator;
}

void WorldZone::setPhysicsAccumulator(double seconds)
{
    physicsAccumulator = seconds;
}

ax::Vec2 WorldZone::blockToPoint(int32_t x, int32_t y)
{
    return ax::Vec2((float(x) + 0.5f) * kBlockSize, (-float(y) - 0.5f) * kBlockSize);
}

ax::Vec2 WorldZone::pointToBlock(const ax::Vec2& point)
{
    return ax::Vec2(std::floor(point.x / kBlockSize), std::floor(-point.y / kBlockSize));
}

WorldZone::~WorldZone()
{
    releaseContainers();
    if (precipitationEmitter)
        precipitationEmitter->release();
    if (ChipmunkSpace::getCurrent() == space)
        ChipmunkSpace::setCurrent(nullptr);
    if (space) {
        space->release();
        space = nullptr;
    }
    if (current == this)
        current = nullptr;
}

double WorldZone::now() const
{
    if (!clock)
        return ax::utils::getTimeInSeconds();
    return double(clock->now()) / double(clock->frequency());
}

float WorldZone::random01() const
{
    return float(ax::getRandomEngine()() >> 8) * (1.0f / 16777216.0f);
}

void WorldZone::send(uint8_t messageId, ax::ValueVector&& arguments) const
{
    TcpClient::post(manager ? manager->getTcpClient() : nullptr, messageId, arguments);
}

void WorldZone::setUp()
{
    if (sceneRenderer)
        return;
    ax::logInfo("{}[WorldZone] Setting up zone\n");
    sceneRenderer = SceneRenderer::create(this);
    if (!sceneRenderer)
        return;
    addChild(sceneRenderer);
    worldRenderer = sceneRenderer->getWorldRenderer();
}

bool WorldZone::readGeometry(const ax::ValueMap& configuration, Geometry& geometry)
{
    static const ax::ValueVector none;
    const ax::ValueVector& size = ax_util::getValueVector(configuration, "size", none);
    const ax::ValueVector& chunkSize = ax_util::getValueVector(configuration, "chunk_size", none);
    if (size.size() < 2 || chunkSize.size() < 2)
        return false;
    geometry.width = positiveSide(size[0], kMaxZoneSide);
    geometry.height = positiveSide(size[1], kMaxZoneSide);
    geometry.chunkWidth = positiveSide(chunkSize[0], kMaxZoneSide);
    geometry.chunkHeight = positiveSide(chunkSize[1], kMaxZoneSide);
    if (!geometry.width || !geometry.height || !geometry.chunkWidth || !geometry.chunkHeight)
        return false;
    if (int64_t(geometry.chunkWidth) * geometry.chunkHeight > kMaxBlocksPerChunk)
        return false;
    const int64_t across = (int64_t(geometry.width) + geometry.chunkWidth - 1) / geometry.chunkWidth;
    const int64_t down = (int64_t(geometry.height) + geometry.chunkHeight - 1) / geometry.chunkHeight;
    return across * down <= kMaxChunkCount;
}

bool WorldZone::configure(const ax::ValueMap& configuration)
{
    Geometry geometry;
    if (!readGeometry(configuration, geometry)) {
        ax::logWarn("{}[WorldZone] Zone section has no usable size or chunk size\n");
        return false;
    }
    weatherInitialised = false;
    readIdentity(configuration);
    if (GameConfig* config = GameConfig::getCurrent())
        config->setBiome(biomeName);
    if (worldRenderer)
        worldRenderer->setBiome(biomeName);
    readPrecipitation();
    applyGeometry(geometry);
    ax::logInfo("{}[WorldZone] Block instance size: {}\n", sizeof(BaseBlock));
    ax::logInfo("{}[WorldZone] Chunk instance size: {} ({} with {} blocks)\n", sizeof(WorldChunk),
        sizeof(WorldChunk) + size_t(blocksPerChunk) * sizeof(BaseBlock), blocksPerChunk);
    readSurfaceAndExplored(configuration);
    preallocateChunks();
    readDepthSprites(configuration);
    createSpace();
    ax::logInfo("{}[WorldZone] Configured zone {}\n", zoneName);
    return true;
}

void WorldZone::readIdentity(const ax::ValueMap& configuration)
{
    zoneId = ax_util::getString(configuration, "id", "");
    zoneName = ax_util::getString(configuration, "name", "Unknown Zone");
    biomeName = ax_util::getString(configuration, "biome", "plain");
    biome = biomeValue(biomeName);
    biomeConfig = GameConfig::getCurrent() ? GameConfig::getCurrent()->getBiomeConfig(biomeName) : ax::ValueMap();
    member = ax_util::getBool(configuration, "member", false);
    bookmarked = ax_util::getBool(configuration, "bookmarked", false);
    protectedZone = ax_util::getBool(configuration, "protected", false);
    protectedReason = ax_util::getString(configuration, "protected_reason", "");
    seed = ax_util::getInt64(configuration, "seed", seedFromId(zoneId));
}

void WorldZone::readPrecipitation()
{
    if (precipitationEmitter) {
        precipitationEmitter->release();
        precipitationEmitter = nullptr;
    }
    const std::string name = ax_util::getString(biomeConfig, "precipitation", "");
    rain = name == "rain";
    GameConfig* config = GameConfig::getCurrent();
    const Emitter* emitter = config && !name.empty() ? config->getEmitter(name) : nullptr;
    if (!emitter)
        return;
    precipitationEmitter = MutableEmitter::create(emitter);
    if (precipitationEmitter)
        precipitationEmitter->retain();
}

void WorldZone::applyGeometry(const Geometry& geometry)
{
    const bool sameChunks = geometry.chunkWidth == chunkWidth && geometry.chunkHeight == chunkHeight;
    // Chunks of the last zone never serve this one: loaded ones go back to the pool, and a pool of
    // another chunk size is dropped so the new size is preallocated.
    releaseLoadedChunks();
    if (!sameChunks)
        pool.clear();
    width = geometry.width;
    height = geometry.height;
    totalBlocks = width * height;
    chunkWidth = geometry.chunkWidth;
    chunkHeight = geometry.chunkHeight;
    blocksPerChunk = chunkWidth * chunkHeight;
    chunksAcross = (width + chunkWidth - 1) / chunkWidth;
    chunksDown = (height + chunkHeight - 1) / chunkHeight;
    chunkCount = chunksAcross * chunksDown;
}

void WorldZone::releaseLoadedChunks()
{
    cachedChunk = nullptr;
    for (WorldChunk* chunk : loadedChunks) {
        chunk->detachAll();
        pool.pushBack(chunk);
    }
    loadedChunks.clear();
    chunkIndex.clear();
    pendingRequests.clear();
    releasedIndexes.clear();
    physicsQueue.clear();
}

void WorldZone::readSurfaceAndExplored(const ax::ValueMap& configuration)
{
    static const ax::ValueVector none;
    const ax::ValueVector& surface = ax_util::getValueVector(configuration, "surface", none);
    surfaceHeights.assign(size_t(width), 0);
    lowestSurface = height;
    highestSurface = 0;
    for (size_t column = 0; column < surfaceHeights.size(); ++column) {
        // A short list repeats its last row, so the missing columns keep the surface's level.
        const size_t source = std::min(column, surface.empty() ? 0 : surface.size() - 1);
        const int16_t row = surface.empty() ? 0 : clampToInt16(surface[source].asInt64());
        surfaceHeights[column] = row;
        lowestSurface = std::min<int32_t>(lowestSurface, row);
        highestSurface = std::max<int32_t>(highestSurface, row);
    }
    lightHeights.assign(size_t(width), -1);
    const ax::ValueVector& flags = ax_util::getValueVector(configuration, "chunks_explored", none);
    explored.assign(size_t(chunkCount), 0);
    for (size_t i = 0; i < explored.size() && i < flags.size(); ++i)
        explored[i] = flags[i].asBool() ? 1 : 0;
    exploredCount = ax_util::getInt(configuration, "chunks_explored_count", 0);
}

void WorldZone::preallocateChunks()
{
    if (WorldChunk::getLiveCount() != 0)
        return;
    for (size_t i = 0; i < kPooledChunks; ++i)
        pool.pushBack(WorldChunk::create(this, 0, 0, uint32_t(blocksPerChunk)));
    ax::logInfo("{}[WorldZone] Preallocated {} chunks\n", kPooledChunks);
}

void WorldZone::readDepthSprites(const ax::ValueMap& configuration)
{
    depthSprites.clear();
    static const ax::ValueMap none;
    const ax::SpriteFrameCache* frames = ax::SpriteFrameCache::getInstance();
    for (const auto& [name, value] : ax_util::getValueMap(configuration, "depth", none)) {
        auto& pairs = depthSprites[name];
        for (const ax::Value& element : value.asValueVector()) {
            const ax::ValueVector& pair = element.asValueVector();
            if (pair.size() < 2)
                continue;
            pairs.emplace_back(pair[0].asDouble(), frames->findFrame(pair[1].asString()));
        }
    }
}

const std::vector<std::pair<double, ax::SpriteFrame*>>* WorldZone::getDepthSprites(const std::string& name) const
{
    const auto found = depthSprites.find(name);
    return found == depthSprites.end() ? nullptr : &found->second;
}

void WorldZone::createSpace()
{
    if (space)
        space->release();
    space = ChipmunkSpace::create();
    space->retain();
    const float gravity = biome == 7 ? 8.0f : 15.0f;
    space->setGravity(cpv(0, -gravity * kBlockSize));
    ChipmunkSpace::setCurrent(space);
    fixedStep = kFixedStep;
    const cpShapeFilter everything = {CP_NO_GROUP, CP_ALL_CATEGORIES, CP_ALL_CATEGORIES};
    space->addBounds(0, -float(height) * kBlockSize, float(width) * kBlockSize, float(height) * kBlockSize, 0.0f,
        0.0f, 0.0f, everything, 0);
    space->addCollisionHandler(
        kPlayerCollisionType, 0,
        [this](cpArbiter* arbiter, ChipmunkSpace* s) { return playerContactBegin(arbiter, s); }, nullptr,
        [](cpArbiter*, ChipmunkSpace*) {},
        [this](cpArbiter* arbiter, ChipmunkSpace* s) { playerContactSeparate(arbiter, s); });
    space->addCollisionHandler(kDebrisCollisionType, 0, nullptr, nullptr,
        [this](cpArbiter* arbiter, ChipmunkSpace* s) { debrisContact(arbiter, s); }, nullptr);
}

void WorldZone::debrisContact(cpArbiter* arbiter, ChipmunkSpace*)
{
    cpShape* mine = nullptr;
    cpShape* other = nullptr;
    cpArbiterGetShapes(arbiter, &mine, &other);
    const ChipmunkShape* shape = ChipmunkShape::fromShape(mine);
    auto* debris = shape ? dynamic_cast<Debris*>(shape->getOwner()) : nullptr;
    if (!debris || cpArbiterGetCount(arbiter) < 1)
        return;
    const cpVect point = cpArbiterGetPointB(arbiter, 0);
    debris->collide(ax::Vec2(float(point.x), float(point.y)));
}

void WorldZone::enter()
{
    ax::logInfo("{}[WorldZone] Entering zone!\n");
    if (sceneRenderer)
        sceneRenderer->enterZone();
    begin();
}

void WorldZone::begin()
{
    ax::logInfo("{}[WorldZone] Beginning zone!\n");
    state = ACTIVE;
    if (Player* player = Player::getCurrent())
        player->beginZone();
    if (sceneRenderer)
        sceneRenderer->setVisible(true);
    nextAmbientSoundTime = now() + 5.0 + 5.0 * random01();
    if (AudioManager* audio = AudioManager::getInstance())
        audio->fadeOutMusic(2.0f);
    scheduleCallbackWithInterval([this](float) { cleanupChunks(); }, 0.033f, "cleanupChunks");
}

void WorldZone::leave()
{
    if (state != ACTIVE)
        return;
    ax::logInfo("{}[WorldZone] Leaving zone!\n");
    state = LEAVING;
    unscheduleAllCallbacks();
    if (sceneRenderer) {
        sceneRenderer->leaveZone();
        sceneRenderer->setVisible(false);
    }
    if (precipitationEmitter) {
        precipitationEmitter->release();
        precipitationEmitter = nullptr;
    }
    releaseContainers();
    if (ChipmunkSpace::getCurrent() == space)
        ChipmunkSpace::setCurrent(nullptr);
    if (space) {
        space->release();
        space = nullptr;
    }
}

void WorldZone::releaseContainers()
{
    cachedChunk = nullptr;
    for (WorldChunk* chunk : loadedChunks)
        chunk->detachAll();
    loadedChunks.clear();
    pool.clear();
    pendingRequests.clear();
    releasedIndexes.clear();
    chunkIndex.clear();
    for (auto& [index, meta] : metaBlocks)
        meta->release();
    metaBlocks.clear();
    forceFields.clear();
    displayMap.clear();
    nearestDamagingField = nullptr;
    std::vector<int16_t>().swap(surfaceHeights);
    std::vector<uint8_t>().swap(explored);
    std::vector<int16_t>().swap(lightHeights);
    releaseAll(entities);
    releaseAll(players);
    physicsQueue.clear();
}

BaseBlock* WorldZone::getBlock(int32_t x, int32_t y, bool create)
{
    WorldChunk* chunk = getChunkOfBlock(x, y, create);
    if (!chunk)
        return nullptr;
    return chunk->getBlockAt(uint32_t(x - chunk->getOriginX()) + uint32_t(y - chunk->getOriginY()) * uint32_t(chunkWidth));
}

WorldChunk* WorldZone::getChunkOfBlock(int32_t x, int32_t y, bool create)
{
    if (WorldChunk* chunk = loadedChunkOf(x, y))
        return chunk;
    if (!create || x < 0 || y < 0 || x >= width || y >= height)
        return nullptr;
    const int32_t chunkX = x / chunkWidth;
    const int32_t chunkY = y / chunkHeight;
    WorldChunk* chunk = nullptr;
    if (pool.empty()) {
        chunk = WorldChunk::create(this, int16_t(chunkX), int16_t(chunkY), uint32_t(blocksPerChunk));
        loadedChunks.pushBack(chunk);
    } else {
        chunk = pool.back();
        loadedChunks.pushBack(chunk);
        pool.erase(pool.size() - 1);
        chunk->reset(int16_t(chunkX), int16_t(chunkY));
    }
    chunkIndex[chunkX + chunksAcross * chunkY] = chunk;
    cachedChunk = chunk;
    return chunk;
}

std::array<BaseBlock*, 8> WorldZone::getNeighbourBlocks(int32_t x, int32_t y)
{
    std::array<BaseBlock*, 8> neighbours{};
    // Most cells lie inside their chunk, away from the zone's edge: their neighbours are cells of the
    // same chunk at fixed offsets.
    if (WorldChunk* chunk = loadedChunkOf(x, y); chunk && x + 1 < width && y + 1 < height) {
        const int32_t column = x - chunk->getOriginX();
        const int32_t row = y - chunk->getOriginY();
        if (column > 0 && row > 0 && column + 1 < chunkWidth && row + 1 < chunkHeight) {
            BaseBlock* const* at = chunk->getBlocks() + (column + row * chunkWidth);
            const int32_t down = chunkWidth;
            return {at[-down], at[1], at[down], at[-1], at[1 - down], at[1 + down], at[down - 1], at[-down - 1]};
        }
    }
    for (size_t i = 0; i < neighbours.size(); ++i)
        neighbours[i] = getBlock(x + BaseBlock::kNeighbourOffsets[i][0], y + BaseBlock::kNeighbourOffsets[i][1], false);
    return neighbours;
}

WorldChunk* WorldZone::loadedChunkOf(int32_t x, int32_t y)
{
    if (x < 0 || y < 0 || x >= width || y >= height)
        return nullptr;
    if (cachedChunk && uint32_t(x - cachedChunk->getOriginX()) < uint32_t(chunkWidth) &&
        uint32_t(y - cachedChunk->getOriginY()) < uint32_t(chunkHeight))
        return cachedChunk;
    const auto found = chunkIndex.find(x / chunkWidth + chunksAcross * (y / chunkHeight));
    if (found == chunkIndex.end())
        return nullptr;
    cachedChunk = found->second;
    return cachedChunk;
}

WorldChunk* WorldZone::getChunk(int32_t index) const
{
    const auto found = chunkIndex.find(index);
    return found == chunkIndex.end() ? nullptr : found->second;
}

void WorldZone::cleanupChunks()
{
    if (state != ACTIVE)
        return;
    const double time = now();
    const Player* player = Player::getCurrent();
    const ax::Vec2 under = player ? player->getBlockUnderBody() : ax::Vec2();
    const double reach = 5.0 * chunkWidth;
    int unloaded = 0;
    for (size_t i = 0; i < loadedChunks.size() && unloaded < 2;) {
        const WorldChunk* chunk = loadedChunks[i];
        const double centreX = chunk->getOriginX() + chunkWidth / 2.0;
        const double centreY = chunk->getOriginY() + chunkHeight / 2.0;
        if (time > chunk->getLoadTime() + 5.0 && std::hypot(under.x - centreX, under.y - centreY) > reach) {
            unloadChunk(i);
            ++unloaded;
            continue;
        }
        ++i;
    }
}

void WorldZone::unloadChunk(size_t position)
{
    WorldChunk* chunk = loadedChunks[position];
    if (cachedChunk == chunk)
        cachedChunk = nullptr;
    chunk->detachAll();
    chunkIndex.erase(chunk->getIndex());
    pool.pushBack(chunk);
    loadedChunks.erase(position);
    releasedIndexes.push_back(chunk->getIndex());
}

void WorldZone::clearChunkRequest(int32_t x, int32_t y)
{
    if (x < 0 || y < 0 || x >= width || y >= height)
        return;
    pendingRequests.erase(x / chunkWidth + chunksAcross * (y / chunkHeight));
}

void WorldZone::queueBlockPhysics(BaseBlock* block)
{
    physicsQueue.pushBack(block);
}

BaseBlock* WorldZone::getBlockAtPoint(const ax::Vec2& point)
{
    const ax::Vec2 block = pointToBlock(point);
    if (!std::isfinite(block.x) || !std::isfinite(block.y) || std::fabs(block.x) > 1e6f || std::fabs(block.y) > 1e6f)
        return nullptr;
    return getBlock(int32_t(block.x), int32_t(block.y), false);
}

BaseBlock* WorldZone::getBlockAtScreenPoint(const ax::Vec2& point)
{
    if (!worldRenderer)
        return nullptr;
    return getBlockAtPoint(worldRenderer->screenToWorld(point));
}

ax::Vec2 WorldZone::getTopLeftVisibleBlock() const
{
    const ax::Size window = ax::Director::getInstance()->getWindowSize();
    const ax::Vec2 screen(1.0f, window.height - 1.0f);
    return pointToBlock(worldRenderer ? worldRenderer->screenToWorld(screen) : screen);
}

ax::Vec2 WorldZone::getBottomRightVisibleBlock() const
{
    const ax::Size window = ax::Director::getInstance()->getWindowSize();
    const ax::Vec2 screen(window.width - 1.0f, 1.0f);
    return pointToBlock(worldRenderer ? worldRenderer->screenToWorld(screen) : screen);
}

std::vector<BaseBlock*> WorldZone::getBlocksInRect(const ax::Rect& rect)
{
    std::vector<BaseBlock*> blocks;
    getBlocksInRect(rect, blocks);
    return blocks;
}

void WorldZone::getBlocksInRect(const ax::Rect& rect, std::vector<BaseBlock*>& blocks)
{
    blocks.clear();
    const ax::Rect clamped =
        ax_util::clampRectToBounds(rect, ax::Rect(0, 0, float(width), float(height)));
    if (clamped.size.width < 0 || clamped.size.height < 0)
        return;
    blocks.reserve(size_t(std::ceil(clamped.size.width)) * size_t(std::ceil(clamped.size.height)));
    const auto top = int32_t(clamped.origin.y);
    const auto left = int32_t(clamped.origin.x);
    const auto bottom = int32_t(clamped.origin.y + clamped.size.height);
    const auto right = int32_t(clamped.origin.x + clamped.size.width);
    for (int32_t y = top; y <= bottom; ++y)
        for (int32_t x = left; x <= right; ++x)
            if (BaseBlock* block = getBlock(x, y, false))
                blocks.push_back(block);
}

BaseBlock* WorldZone::findCoveringBlock(int32_t x, int32_t y, BlockLayer layer, bool includeProtected)
{
    for (int32_t i = x; i >= std::max(x - 5, 0); --i)
        for (int32_t j = y; j <= std::min(y + 3, height - 1); ++j) {
            BaseBlock* block = getBlock(i, j, false);
            if (block && block->coversPoint(layer, x, y, includeProtected))
                return block;
        }
    return nullptr;
}

void WorldZone::setMetaBlock(int32_t x, int32_t y, Item* item, const ax::ValueMap& data)
{
    if (x < 0 || y < 0 || x >= width || y >= height)
        return;
    int32_t key = x + width * y;
    MetaBlock* meta = getMetaBlockAtIndex(key);
    if (meta && item) {
        meta->setItem(item);
        meta->setData(data);
    } else if (meta) {
        metaBlocks.erase(key);
        forceFields.erase(key);
        displayMap.erase(key);
        if (nearestDamagingField == meta)
            nearestDamagingField = nullptr;
        meta->release();
        meta = nullptr;
    } else if (item) {
        meta = MetaBlock::create(int16_t(x), int16_t(y), item, data);
        meta->retain();
        metaBlocks[key] = meta;
    }
    forceFields.erase(key);
    displayMap.erase(key);
    if (meta && item) {
        if (item->fieldRadius > 0)
            forceFields[key] = meta;
        if (item->hasUse(ItemUse::FieldDisplay) || item->hasUse(ItemUse::Minigame))
            displayMap[key] = meta;
    }
    if (BaseBlock* block = getBlock(x, y, false))
        block->updateNeighbourMasks();
    getEventDispatcher()->dispatchCustomEvent("metaBlockDidChange", &key);
}

MetaBlock* WorldZone::getMetaBlock(int32_t x, int32_t y) const
{
    if (x < 0 || y < 0 || x >= width || y >= height)
        return nullptr;
    return getMetaBlockAtIndex(x + width * y);
}

MetaBlock* WorldZone::getMetaBlockAtIndex(int32_t index) const
{
    const auto found = metaBlocks.find(index);
    return found == metaBlocks.end() ? nullptr : found->second;
}

Entity* WorldZone::addEntity(int32_t id, int32_t code, const std::string& name, const ax::ValueMap& details)
{
    if (Entity* known = getEntity(id)) {
        known->setName(name);
        known->applyDetails(details);
        return known;
    }
    turnBlockEntity(details);
    // The world renderer puts the entity into its layer, which also holds untracked ones.
    Entity* entity = worldRenderer ? worldRenderer->createEntity(code, name, details)
                                   : Entity::createForCode(code, name, details);
    if (!entity)
        return nullptr;
    entity->setEntityId(id);
    if (code == kPlayerCode) {
        // Only an untracked player of the same id can be there already.
        entity->retain();
        releaseAndErase(players, id);
        players[id] = entity;
        getEventDispatcher()->dispatchCustomEvent("playerDidEnter", entity);
    }
    if (!entity->isUntracked()) {
        entity->retain();
        entities[id] = entity;
    }
    // Untracked entities collide too; only the world's layers hold them.
    if (space && entity->getPhysical())
        space->add(entity->getPhysical());
    return entity;
}

Entity* WorldZone::trackedEntityNamedBy(const ax::ValueMap& details, const char* key) const
{
    const auto found = details.find(key);
    if (found == details.end())
        return nullptr;
    const ax::Value& value = found->second;
    // Integers of every width share the low type bits.
    if ((uint32_t(value.getType()) & 0xffffu) != uint32_t(ax::Value::Type::INTEGER))
        return nullptr;
    if (value.getType() == ax::Value::Type::UINT64 && value.asUInt64() > uint64_t(INT32_MAX))
        return nullptr;
    const int64_t id = value.asInt64();
    if (id < INT32_MIN || id > INT32_MAX)
        return nullptr;
    return getEntity(int32_t(id));
}

void WorldZone::turnBlockEntity(const ax::ValueMap& details)
{
    // A new entity may name a block entity ("<") that turns to face another entity (">").
    Entity* turning = trackedEntityNamedBy(details, "<");
    if (!turning || !turning->isBlock())
        return;
    Entity* facing = trackedEntityNamedBy(details, ">");
    if (!facing || facing == turning)
        return;
    const ax::Vec2 from = turning->getPosition();
    const ax::Vec2 to = facing->getPosition();
    const float degrees = -std::atan2(to.y - from.y, to.x - from.x) * 57.29578f;
    if (std::isfinite(degrees))
        turning->setTargetRotation(degrees);
}

Entity* WorldZone::getEntity(int32_t id) const
{
    auto found = entities.find(id);
    return found == entities.end() ? nullptr : found->second;
}

void WorldZone::removeEntity(int32_t id, bool exitEffect)
{
    auto found = entities.find(id);
    if (found == entities.end())
        return;
    // The map's reference keeps the entity alive through the effects, the event and its removal.
    Entity* entity = found->second;
    entities.erase(found);
    if (exitEffect)
        entity->playDeathEffects();
    // A player whose kind is no avatar class still leaves the player map, or the count would keep it.
    const bool wasPlayer = releaseAndErase(players, id);
    if (entity->isAvatar() || wasPlayer)
        getEventDispatcher()->dispatchCustomEvent("playerDidExit", entity);
    if (space && entity->getPhysical())
        space->remove(entity->getPhysical());
    entity->removeFromParent();
    entity->release();
}

int32_t WorldZone::getOtherPlayerCount() const
{
    const Player* player = Player::getCurrent();
    const bool holdsLocal = player && players.count(player->getEntityId()) != 0;
    return int32_t(players.size()) - (holdsLocal ? 1 : 0);
}

void WorldZone::releaseAll(tsl::robin_map<int32_t, Entity*>& map)
{
    // Emptied first: a released entity's exit must not find itself in the map.
    tsl::robin_map<int32_t, Entity*> released;
    released.swap(map);
    for (auto& [id, entity] : released)
        entity->release();
}

bool WorldZone::releaseAndErase(tsl::robin_map<int32_t, Entity*>& map, int32_t id)
{
    const auto found = map.find(id);
    if (found == map.end())
        return false;
    Entity* entity = found->second;
    map.erase(found);
    entity->release();
    return true;
}

bool WorldZone::playerContactBegin(cpArbiter* arbiter, ChipmunkSpace*)
{
    CP_ARBITER_GET_SHAPES(arbiter, mine, other);
    if (cpShapeGetFriction(other) == 0.0)
        return true;
    Player* player = Player::getCurrent();
    if (!player || !player->hasAvatar())
        return true;
    const ChipmunkShape* otherShape = ChipmunkShape::fromShape(other);
    ax::Object* owner = otherShape ? otherShape->getOwner() : nullptr;
    if (auto* entity = dynamic_cast<Entity*>(owner)) {
        player->touchEntity(entity);
        return entity->isBlock();
    }
    const ChipmunkShape* shape = ChipmunkShape::fromShape(mine);
    if (shape && shape == player->getFootShape()) {
        player->setGroundContacts(player->getGroundContacts() + 1);
        if (auto* block = dynamic_cast<BaseBlock*>(owner))
            player->standOnBlock(block);
    } else if (shape && shape == player->getHeadShape()) {
        player->setHeadContacts(player->getHeadContacts() + 1);
    }
    return true;
}

void WorldZone::playerContactSeparate(cpArbiter* arbiter, ChipmunkSpace*)
{
    CP_ARBITER_GET_SHAPES(arbiter, mine, other);
    if (cpShapeGetFriction(other) == 0.0)
        return;
    Player* player = Player::getCurrent();
    if (!player || !player->hasAvatar())
        return;
    const ChipmunkShape* otherShape = ChipmunkShape::fromShape(other);
    if (otherShape && dynamic_cast<Entity*>(otherShape->getOwner()))
        return;
    const ChipmunkShape* shape = ChipmunkShape::fromShape(mine);
    if (shape && shape == player->getFootShape())
        player->setGroundContacts(player->getGroundContacts() - 1);
    else if (shape && shape == player->getHeadShape())
        player->setHeadContacts(player->getHeadContacts() - 1);
}

void WorldZone::updateStatus(const ax::ValueMap& status)
{
    for (const auto& [key, value] : status) {
        if (key == "w" && value.getType() == ax::Value::Type::VECTOR) {
            weather = value.asValueVector();
        } else if (key == "machines" && value.getType() == ax::Value::Type::MAP) {
            machines.clear();
            for (const auto& [name, list] : value.asValueMap()) {
                ax::Value sorted = list;
                if (sorted.getType() == ax::Value::Type::VECTOR) {
                    ax::ValueVector& entries = sorted.asValueVector();
                    std::sort(entries.begin(), entries.end(),
                        [](const ax::Value& a, const ax::Value& b) { return a.asInt64() < b.asInt64(); });
                }
                machines.emplace(name, std::move(sorted));
            }
        }
    }
}

void WorldZone::setChunkExplored(int32_t index, bool flag)
{
    if (index < 0 || index >= int32_t(explored.size()) || bool(explored[size_t(index)]) == flag)
        return;
    explored[size_t(index)] = flag ? 1 : 0;
    exploredCount += flag ? 1 : -1;
    if (flag)
        getEventDispatcher()->dispatchCustomEvent("playerDidExploreChunk", &index);
}

bool WorldZone::isChunkExplored(int32_t index) const
{
    return index >= 0 && index < int32_t(explored.size()) && explored[size_t(index)] != 0;
}

void WorldZone::setLightHeight(int32_t column, int32_t row)
{
    if (column < 0 || column >= int32_t(lightHeights.size()))
        return;
    lightHeights[size_t(column)] = clampToInt16(row);
}

int32_t WorldZone::getLightHeight(int32_t column) const
{
    if (column < 0 || column >= int32_t(lightHeights.size()))
        return -1;
    return lightHeights[size_t(column)];
}

int32_t WorldZone::getSurfaceHeight(int32_t column) const
{
    if (column < 0 || column >= int32_t(surfaceHeights.size()))
        return -1;
    return surfaceHeights[size_t(column)];
}

void WorldZone::toggleBookmark()
{
    bookmarked = !bookmarked;
    send(kBookmarkMessage, ax::ValueVector{ax::Value("zone"), ax::Value(zoneId), ax::Value(bookmarked)});
}

void WorldZone::showBlockInfo(BaseBlock* block)
{
    if (!block)
        return;
    std::string text = block->toString();
    if (const MetaBlock* meta = getMetaBlock(block->getX(), block->getY()))
        text += fmt::format("\n[Meta] Player: {}, Data: {}", meta->getOwner(),
            ax::Value(meta->getData()).getDescription());
    if (manager)
        manager->notify(kAlertNotification, ax::Value(std::move(text)));
}

void WorldZone::update(float dt)
{
    Node::update(dt);
    if (state != ACTIVE)
        return;
    // While the player moves to another zone the view stays as it was under the reconnect overlay.
    if (const Player* player = Player::getCurrent(); player && (player->isChangingZone() || player->isTeleporting()))
        return;
    // A zone entered before any zone section arrived has no chunks to wait for or to step.
    if (chunkWidth == 0)
        return;
    daylight = timeOfDay < 0.5f ? 2.0f * timeOfDay : 1.0f - 2.0f * (timeOfDay - 0.5f);
    const ax::Rect view = visibleBlockRect();
    std::vector<int32_t>& missing = missingChunks;
    missing.clear();
    collectMissingChunks(view, missing, false);
    if (!missing.empty()) {
        waitingForChunks = true;
        if (sceneRenderer)
            sceneRenderer->showLoadingIndicator();
        spinnerShown = true;
    } else if (spinnerShown) {
        loadingFinishedTime = now();
        spinnerShown = false;
        waitingForChunks = false;
    } else {
        collectMissingChunks(view, missing, true);
    }
    requestChunks(missing);
    if (waitingForChunks)
        return;
    reportReleasedChunks();
    workPhysicsQueue();
    findNearestDamagingField();
    if (sceneRenderer)
        sceneRenderer->hideLoadingIndicator();
    if (manager)
        manager->hideOverlay();
    if (manager && manager->getInputManager())
        manager->getInputManager()->handleInput(dt);
    if (Player* player = Player::getCurrent())
        player->update(dt);
    if (sceneRenderer)
        sceneRenderer->update(dt);
    stepPhysics(dt);
    updateWeather(dt);
    spawnPrecipitation(view);
    updateAmbience();
    playAmbientSound();
}

ax::Rect WorldZone::visibleBlockRect() const
{
    const ax::Vec2 topLeft = getTopLeftVisibleBlock();
    const ax::Vec2 bottomRight = getBottomRightVisibleBlock();
    auto column = [this](float value) { return std::clamp(value, 0.0f, float(width - 1)); };
    auto row = [this](float value) { return std::clamp(value, 0.0f, float(height - 1)); };
    const float left = column(topLeft.x);
    const float top = row(topLeft.y);
    return ax::Rect(left, top, column(bottomRight.x) - left, row(bottomRight.y) - top);
}

void WorldZone::collectMissingChunks(const ax::Rect& view, std::vector<int32_t>& missing, bool prefetch) const
{
    auto note = [&](int32_t column, int32_t row) {
        const int32_t index = column / chunkWidth + (row / chunkHeight) * chunksAcross;
        if (chunkIndex.find(index) == chunkIndex.end() &&
            std::find(missing.begin(), missing.end(), index) == missing.end())
            missing.push_back(index);
    };
    const auto left = int32_t(view.getMinX());
    const auto top = int32_t(view.getMinY());
    const auto right = int32_t(view.getMaxX());
    const auto bottom = int32_t(view.getMaxY());
    if (!prefetch) {
        // Every cell of a chunk gives the same index, so one cell per chunk row and column is enough.
        for (int32_t row = top; row <= bottom; row = (row / chunkHeight + 1) * chunkHeight)
            for (int32_t column = left; column <= right; column = (column / chunkWidth + 1) * chunkWidth)
                note(column, row);
        return;
    }
    // Steps of a chunk from the margin's start, and the margin's end itself, which a step can jump over.
    auto eachPosition = [](int32_t start, int32_t end, int32_t step, auto&& visit) {
        for (int32_t value = start; value < end; value += step)
            visit(value);
        visit(end);
    };
    eachPosition(top - kPrefetchMargin, bottom + kPrefetchMargin, chunkHeight, [&](int32_t row) {
        eachPosition(left - kPrefetchMargin, right + kPrefetchMargin, chunkWidth, [&](int32_t column) {
            if (column >= 0 && row >= 0 && column < width && row < height)
                note(column, row);
        });
    });
}

void WorldZone::requestChunks(const std::vector<int32_t>& missing)
{
    const double time = now();
    if (missing.empty() || time < lastRequestTime + kRequestInterval)
        return;
    std::vector<int32_t> dropped;
    for (auto request = pendingRequests.begin(); request != pendingRequests.end();) {
        if (request->second + kRequestTimeout <= time) {
            dropped.push_back(request->first);
            request = pendingRequests.erase(request);
        } else {
            ++request;
        }
    }
    if (!dropped.empty())
        ax::logWarn("{}[WorldZone] Giving up on waiting for pending chunks {}\n", fmt::join(dropped, ", "));
    ax::ValueVector requests;
    for (int32_t index : missing) {
        if (!pendingRequests.emplace(index, time).second)
            continue;
        requests.emplace_back(index);
    }
    if (requests.empty())
        return;
    send(kRequestChunksMessage, ax::ValueVector{ax::Value(std::move(requests))});
    lastRequestTime = time;
}

void WorldZone::reportReleasedChunks()
{
    const double time = now();
    if (releasedIndexes.empty() || time < lastReleaseTime + kReleaseInterval)
        return;
    ax::ValueVector released;
    released.reserve(releasedIndexes.size());
    for (int32_t index : releasedIndexes)
        released.emplace_back(index);
    releasedIndexes.clear();
    send(kReleasedChunksMessage, ax::ValueVector{ax::Value(std::move(released))});
    lastReleaseTime = time;
}

void WorldZone::workPhysicsQueue()
{
    const double start = now();
    while (!physicsQueue.empty() && now() < start + kPhysicsBudget) {
        BaseBlock* block = physicsQueue.back();
        block->retain();
        physicsQueue.erase(physicsQueue.size() - 1);
        block->updatePhysics();
        block->release();
    }
}

void WorldZone::findNearestDamagingField()
{
    nearestDamagingField = nullptr;
    const Player* player = Player::getCurrent();
    if (!player)
        return;
    const ax::Vec2 under = player->getBlockUnderBody();
    float nearest = 0.0f;
    for (const auto& [index, meta] : forceFields) {
        if (!meta->getItem() || meta->getItem()->fieldDamageType == DamageType::None)
            continue;
        const float distance = ax_util::distance(under.x, under.y, float(meta->getX()), float(meta->getY()));
        if (!nearestDamagingField || distance < nearest) {
            nearestDamagingField = meta;
            nearest = distance;
        }
    }
}

void WorldZone::stepPhysics(float dt)
{
    double seconds = physicsAccumulator + dt;
    const double step = fixedStep;
    Player* player = Player::getCurrent();
    while (seconds >= step) {
        if (space)
            space->step(fixedStep);
        if (player)
            player->afterPhysicsStep();
        seconds -= step;
    }
    physicsAccumulator = seconds;
}

void WorldZone::updateWeather(float dt)
{
    if (weather.size() < 6)
        return;
    const float speed = weatherInitialised ? 10.0f : 0.0f;
    const float targetTime = weather[0].asFloat() / 10000.0f;
    // The day wraps forwards: a smaller time is the next day's start, taken at once.
    if (targetTime < timeOfDay)
        timeOfDay = targetTime;
    else
        smoothTowards(timeOfDay, targetTime, dt, speed);
    smoothTowards(precipitation, weather[4].asFloat() / 10000.0f, dt, speed);
    smoothTowards(acidity, weather[5].asFloat() / 10000.0f, dt, speed);
    smoothTowards(weatherValue3, weather[3].asFloat() / 10000.0f, dt, speed);
    weatherInitialised = true;
}

ax::Vec2 WorldZone::playerVelocity() const
{
    const Player* player = Player::getCurrent();
    const Physical* body = player ? player->getPhysical() : nullptr;
    const cpVect velocity = body ? body->getVelocity() : cpvzero;
    return ax::Vec2(float(velocity.x), float(velocity.y));
}

void WorldZone::spawnPrecipitation(const ax::Rect& view)
{
    if (!precipitationEmitter || precipitation <= 0.05f || now() < nextPrecipitationTime || !worldRenderer)
        return;
    MutableEmitter& emitter = *precipitationEmitter;
    emitter.frequency = ax_util::lerpClamped(0.05f, rain ? 10.0f : 5.0f, precipitation);
    if (rain) {
        emitter.velocityBase = ax_util::lerpClamped(600.0f, 1100.0f, precipitation);
        const float green = ax_util::lerpClamped(30.0f, 120.0f, acidity);
        const float blue = ax_util::lerpClamped(120.0f, 30.0f, acidity);
        const ax::Color4B tint(20, uint8_t(green), uint8_t(blue), 220);
        emitter.colorBase = tint;
        if (Emitter* splash = emitter.getCollisionEmitter())
            splash->colorBase = tint;
    }
    const float zoom = worldRenderer->getZoom();
    const float count = ax_util::lerpClamped(1.0f, rain ? 4.0f : 1.0f, precipitation) / zoom;
    const ax::Vec2 velocity = playerVelocity() / kBlockSize;
    const float left = view.getMinX();
    const float right = view.getMaxX();
    const float top = view.getMinY();
    for (int32_t i = 0; count > float(i); ++i) {
        const float column = left + velocity.x + random01() * (right - left);
        const float start = top + std::clamp(velocity.y, -15.0f, 0.0f);
        const float row = std::clamp(start + random01() * (top - start) - 1.0f, 0.0f, float(height - 1));
        BaseBlock* block = getBlock(int32_t(column), int32_t(row), false);
        if (!block || block->getY() >= getLightHeight(block->getX()))
            continue;
        Debris* drop = worldRenderer->spawnDebrisAtBlock(&emitter, block);
        if (!drop)
            continue;
        // A slow drop would take the whole lifetime; only falling ones are timed to the screen.
        const float vy = float(drop->getPhysical()->getVelocity().y);
        if (vy < -1.0f)
            drop->setLifetime(std::clamp(960.0f / -vy / zoom, Debris::kMinimumLife, Debris::kMaximumLife));
        drop->setDrop(true);
    }
    nextPrecipitationTime = now() + 1.0 / 60.0;
}

void WorldZone::updateAmbience()
{
    AudioManager* audio = AudioManager::getInstance();
    if (!audio)
        return;
    const float wind = ax_util::lerpClamped(0.0f, ax_util::lerpClamped(1.0f, 0.3f, precipitation), 3.0f * skyExposure);
    audio->setAmbience("wind", wind, 1.0f);
    float rainVolume = 0.0f;
    if (precipitation > 0.05f && rain)
        rainVolume = ax_util::lerpClamped(0.0f, ax_util::lerpClamped(0.0f, 0.75f, 2.0f * precipitation),
            3.0f * skyExposure);
    audio->setAmbience("rain", precipitation, rainVolume);
}

void WorldZone::playAmbientSound()
{
    const double time = now();
    if (time <= nextAmbientSoundTime)
        return;
    const std::string key = skyExposure > 0.1f ? "aboveground" : "underground";
    static const ax::ValueMap none;
    const ax::ValueMap& table = ax_util::getValueMap(biomeConfig, "sound." + key, none);
    AudioManager* audio = AudioManager::getInstance();
    const Player* player = Player::getCurrent();
    if (!table.empty() && audio && player) {
        const std::string name = ax_util::pickWeightedRandomKey(table);
        const float dx = (50.0f * random01() - 25.0f) * kBlockSize;
        const float dy = (50.0f * random01() - 25.0f) * kBlockSize;
        const float pitch = 0.8f + 0.4f * random01();
        audio->playSoundAt(name, player->getPosition() + ax::Vec2(dx, dy), pitch, 0.85f);
    }
    nextAmbientSoundTime = time + 5.0 + 5.0 * random01();
}

}
