/*
 * Turns a configuration section into a playable zone and answers lookups of blocks, chunks, meta
 * blocks and column heights. Configuring checks the geometry first, then resets the contents,
 * sizes the tables and pool and builds the physics space; entering makes the zone active, and
 * leaving gives the data back. Chunks move between the pool and the loaded list, with an index map
 * and a one-chunk cache in front for lookups. Those two hold plain pointers, so they must be
 * updated whenever a chunk leaves the loaded list.
 */
#include "world/WorldZone.h"

#include <algorithm>
#include <cmath>

#include "2d/sprites/SpriteFrameCache.h"
#include "base/Clock.h"
#include "base/Configuration.h"
#include "base/Director.h"
#include "base/Log.h"
#include "base/Utils.h"
#include "base/events/EventDispatcher.h"
#include "render/SceneRenderer.h"
#include "render/WorldRenderer.h"
#include "base/AudioManager.h"
#include "shell/GameManager.h"
#include "base/NodeHelpers.h"
#include "shell/TcpClient.h"
#include "base/ValueHelpers.h"
#include "world/BaseBlock.h"
#include "world/EntityAnimatedAvatar.h"
#include "world/GameConfig.h"
#include "world/MetaBlock.h"
#include "world/Player.h"
#include "world/WorldChunk.h"
#include "world/definitions/Emitter.h"
#include "world/definitions/MutableEmitter.h"
#include "world/physics/ChipmunkSpace.h"
#include "world/physics/Physical.h"

namespace kelvor {

namespace {

WorldZone* current = nullptr;
constexpr int32_t kMaxZoneSide = 32767;

// An empty name gives 5, while a name that is not in the table gives 0, the same as plain.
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
    // Each digit shifts the seed by four bits, and the first other character ends it: the id
    // "ab00001fzz" gives 1 * 16 + 15 = 31.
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
    // Floats, strings and booleans are refused here rather than converted, so "20" as text counts
    // as unusable.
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

}

WorldZone::WorldZone(GameManager* manager) : manager(manager)
{
    pool.reserve(kPooledChunks);
}

WorldZone* WorldZone::create(GameManager* manager)
{
    // The zone becomes current only after init succeeded. It is autoreleased, so the caller has to
    // retain it or add it to a parent to keep it.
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

// Gives the centre of the cell. Rows grow downwards while world y grows upwards, hence the sign:
// block (2, 3) lies at (200, -280).
ax::Vec2 WorldZone::blockToPoint(int32_t x, int32_t y)
{
    return ax::Vec2((float(x) + 0.5f) * kBlockSize, (-float(y) - 0.5f) * kBlockSize);
}

// The inverse of blockToPoint: (200, -280) gives 2.5 and 3.5, floored to block (2, 3). Flooring
// instead of truncating keeps points just left of or above the zone at -1, not in cell 0.
ax::Vec2 WorldZone::pointToBlock(const ax::Vec2& point)
{
    return ax::Vec2(std::floor(point.x / kBlockSize), std::floor(-point.y / kBlockSize));
}

WorldZone::~WorldZone()
{
    // Does the same work as leave and also holds after it, when the containers are empty and the
    // space is null. Chunks go first, so their blocks drop their collision shapes while the space
    // still exists.
    releaseContainers();
    if (precipitationEmitter)
        precipitationEmitter->release();
    // Another space may have become current in the meantime; only this zone's own one is
    // withdrawn.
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
    // An installed clock counts ticks, which the division turns into seconds like those of the
    // default source.
    if (!clock)
        return ax::utils::getTimeInSeconds();
    return double(clock->now()) / double(clock->frequency());
}

float WorldZone::random01() const
{
    // From a 32-bit random number the shift leaves 24 bits, which a float holds exactly, so the
    // result is at least 0 and stays below 1.
    return float(ax::getRandomEngine()() >> 8) * (1.0f / 16777216.0f);
}

void WorldZone::send(uint8_t messageId, ax::ValueVector&& arguments) const
{
    TcpClient::post(manager ? manager->getTcpClient() : nullptr, messageId, arguments);
}

void WorldZone::setUp()
{
    // Only the first successful call creates the renderer. After a failed creation the pointer is
    // still null, and a later call tries again.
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
    // A side that is missing its whole number, or is out of range, comes back as 0 and is refused
    // below. The limit keeps block coordinates within int16.
    geometry.width = positiveSide(size[0], kMaxZoneSide);
    geometry.height = positiveSide(size[1], kMaxZoneSide);
    geometry.chunkWidth = positiveSide(chunkSize[0], kMaxZoneSide);
    geometry.chunkHeight = positiveSide(chunkSize[1], kMaxZoneSide);
    if (!geometry.width || !geometry.height || !geometry.chunkWidth || !geometry.chunkHeight)
        return false;
    // Multiplied in 64 bits, since the product is tested only after it is computed.
    if (int64_t(geometry.chunkWidth) * geometry.chunkHeight > kMaxBlocksPerChunk)
        return false;
    // Rounds up so that a partly used chunk at the edge counts: a width of 50 with chunks of 20
    // gives 69 / 20 = 3 chunks.
    const int64_t across = (int64_t(geometry.width) + geometry.chunkWidth - 1) / geometry.chunkWidth;
    const int64_t down = (int64_t(geometry.height) + geometry.chunkHeight - 1) / geometry.chunkHeight;
    return across * down <= kMaxChunkCount;
}

bool WorldZone::configure(const ax::ValueMap& configuration)
{
    // Geometry is read into a local first, so a refused section returns before anything of the
    // zone is touched.
    Geometry geometry;
    if (!readGeometry(configuration, geometry)) {
        ax::logWarn("{}[WorldZone] Zone section has no usable size or chunk size\n");
        return false;
    }
    weatherInitialised = false;
    dropZoneContents();
    // The order below matters. Precipitation needs the biome settings read here, the surface and
    // explored tables need the new geometry, preallocation needs the chunk size, and the space
    // needs both the biome and the zone's size.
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
    // The id must already be read, as it supplies the seed when the section has none.
    seed = ax_util::getInt64(configuration, "seed", seedFromId(zoneId));
}

void WorldZone::readPrecipitation()
{
    // The last zone's emitter goes first, so a zone without precipitation, or with an unknown
    // emitter name, ends up with none.
    if (precipitationEmitter) {
        precipitationEmitter->release();
        precipitationEmitter = nullptr;
    }
    const std::string name = ax_util::getString(biomeConfig, "precipitation", "");
    // Depends on the name alone and is set even when no emitter is found for it.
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
    // Compared before the members below take the new values. The loaded chunks must be back in the
    // pool before it is cleared, or chunks of the old size would survive.
    const bool sameChunks = geometry.chunkWidth == chunkWidth && geometry.chunkHeight == chunkHeight;
    // Chunks of the last zone never serve this one: loaded ones go back to the pool, and a pool of
    // another chunk size is dropped so the new size is preallocated.
    releaseLoadedChunks();
    if (!sameChunks)
        pool.clear();
    width = geometry.width;
    height = geometry.height;
    // Cannot overflow: both sides are at most 32767, and their product is below the int32 limit.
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
    // A plain pointer, cleared before the chunks change hands so that no lookup returns a chunk
    // that is no longer loaded.
    cachedChunk = nullptr;
    for (WorldChunk* chunk : loadedChunks) {
        chunk->detachAll();
        // The pool takes its reference before the loaded list is cleared below, so the chunk is
        // never without an owner.
        pool.pushBack(chunk);
    }
    loadedChunks.clear();
    chunkIndex.clear();
    pendingRequests.clear();
    releasedIndexes.clear();
    // Blocks still waiting belong to chunks that have just been detached, and must not get
    // collision shapes for the last zone.
    physicsQueue.clear();
}

void WorldZone::readSurfaceAndExplored(const ax::ValueMap& configuration)
{
    static const ax::ValueVector none;
    const ax::ValueVector& surface = ax_util::getValueVector(configuration, "surface", none);
    surfaceHeights.assign(size_t(width), 0);
    // These are row numbers, and rows grow downwards: the lowest is the row nearest the top of the
    // zone. They start at the opposite extremes so that the first column replaces them. With an
    // empty list both end at 0.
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
    // No light height is known yet; -1 is also what the getter answers for a column outside the
    // zone.
    lightHeights.assign(size_t(width), -1);
    const ax::ValueVector& flags = ax_util::getValueVector(configuration, "chunks_explored", none);
    // Chunks without a flag count as unexplored, and surplus flags are ignored.
    explored.assign(size_t(chunkCount), 0);
    for (size_t i = 0; i < explored.size() && i < flags.size(); ++i)
        explored[i] = flags[i].asBool() ? 1 : 0;
    // Taken as sent, not counted from the flags above.
    exploredCount = ax_util::getInt(configuration, "chunks_explored_count", 0);
}

void WorldZone::preallocateChunks()
{
    // Chunks kept from the last zone still count as live, so the pool is filled only when no chunk
    // exists at all. If it runs dry later, getChunkOfBlock makes single chunks.
    if (WorldChunk::getLiveCount() != 0)
        return;
    // All are made at chunk (0, 0); the place is only a stand-by until reset gives each its real
    // one on leaving the pool.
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
        // The entry is made even if no pair turns out usable, so a lookup then gives an empty
        // list, not null.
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
    // Each configuration gets a new space, so no body, shape or handler of the last zone carries
    // over.
    if (space)
        space->release();
    space = ChipmunkSpace::create();
    space->retain();
    // In blocks per second squared, scaled by the block size below: 640 units for biome 7 and 1200
    // for the others, pulling towards negative y.
    const float gravity = biome == 7 ? 8.0f : 15.0f;
    space->setGravity(cpv(0, -gravity * kBlockSize));
    ChipmunkSpace::setCurrent(space);
    fixedStep = kFixedStep;
    const cpShapeFilter everything = {CP_NO_GROUP, CP_ALL_CATEGORIES, CP_ALL_CATEGORIES};
    // The zone lies below y = 0, so its bounds start at minus its height: 50 rows put the lower
    // edge at -4000.
    space->addBounds(0, -float(height) * kBlockSize, float(width) * kBlockSize, float(height) * kBlockSize, 0.0f,
        0.0f, 0.0f, everything, 0);
    // The callbacks capture this zone, so the space must not be stepped after the zone is gone.
    // Type 0 is the other side of both handlers.
    space->addCollisionHandler(
        kPlayerCollisionType, 0,
        [this](cpArbiter* arbiter, ChipmunkSpace* s) { return playerContactBegin(arbiter, s); }, nullptr,
        [](cpArbiter*, ChipmunkSpace*) {},
        [this](cpArbiter* arbiter, ChipmunkSpace* s) { playerContactSeparate(arbiter, s); });
    space->addCollisionHandler(kDebrisCollisionType, 0, nullptr, nullptr,
        [this](cpArbiter* arbiter, ChipmunkSpace* s) { debrisContact(arbiter, s); }, nullptr);
}

void WorldZone::enter()
{
    ax::logInfo("{}[WorldZone] Entering zone!\n");
    if (Player* player = Player::getCurrent())
        player->selectHotbarSlot(0);
    if (sceneRenderer)
        sceneRenderer->enterZone();
    begin();
}

void WorldZone::begin()
{
    ax::logInfo("{}[WorldZone] Beginning zone!\n");
    // Set before the cleanup is scheduled below, which does nothing in any other state.
    state = ACTIVE;
    if (Player* player = Player::getCurrent())
        player->beginZone();
    if (sceneRenderer)
        sceneRenderer->setVisible(true);
    // The first ambient sound comes between 5 and 10 seconds from now.
    nextAmbientSoundTime = now() + 5.0 + 5.0 * random01();
    if (AudioManager* audio = AudioManager::getInstance())
        audio->fadeOutMusic(2.0f);
    // Runs about 30 times a second until leave unschedules it, with at most two chunks unloaded
    // each time.
    scheduleCallbackWithInterval([this](float) { cleanupChunks(); }, 0.033f, "cleanupChunks");
}

void WorldZone::leave()
{
    // Makes a second call harmless: the state has already changed, and nothing is released twice.
    if (state != ACTIVE)
        return;
    ax::logInfo("{}[WorldZone] Leaving zone!\n");
    state = LEAVING;
    unscheduleAllCallbacks();
    // The renderer leaves while the chunks and entities still exist; they are released further
    // down.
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
    // Dropping the references alone does not detach a block that something else retains, so nodes
    // and collision shapes are removed explicitly first.
    for (WorldChunk* chunk : loadedChunks)
        chunk->detachAll();
    loadedChunks.clear();
    pool.clear();
    pendingRequests.clear();
    releasedIndexes.clear();
    chunkIndex.clear();
    releaseMetaBlocks();
    // Swapping with an empty vector gives the memory back, where clear would keep it. From then on
    // the height getters answer -1 for every column.
    std::vector<int16_t>().swap(surfaceHeights);
    std::vector<uint8_t>().swap(explored);
    std::vector<int16_t>().swap(lightHeights);
    releaseAll(entities);
    releaseAll(players);
    releaseUntracked();
    warnedEntityBound = false;
    physicsQueue.clear();
}

void WorldZone::releaseMetaBlocks()
{
    // Only this map owns a reference. The force fields, the display map and the nearest field
    // share its pointers, so all of them are emptied together.
    for (auto& [index, meta] : metaBlocks)
        meta->release();
    metaBlocks.clear();
    forceFields.clear();
    displayMap.clear();
    nearestDamagingField = nullptr;
}

BaseBlock* WorldZone::getBlock(int32_t x, int32_t y, bool create)
{
    WorldChunk* chunk = getChunkOfBlock(x, y, create);
    if (!chunk)
        return nullptr;
    // Cells run row by row from the chunk's origin: with chunks 20 wide and the origin at (40,
    // 20), block (43, 22) is cell 3 + 2 * 20 = 43.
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
        // Added to the loaded list before it leaves the pool, so that a reference always remains.
        loadedChunks.pushBack(chunk);
        pool.erase(pool.size() - 1);
        // A pooled chunk still has the coordinates and filled flags of its last place. A newly
        // created one was reset by create.
        chunk->reset(int16_t(chunkX), int16_t(chunkY));
    }
    // The key equals the chunk's own index, by which unloadChunk removes it again.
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
        // A cell on the chunk's border has neighbours in other chunks, so only inner cells may use
        // the offsets.
        if (column > 0 && row > 0 && column + 1 < chunkWidth && row + 1 < chunkHeight) {
            BaseBlock* const* at = chunk->getBlocks() + (column + row * chunkWidth);
            const int32_t down = chunkWidth;
            // Above, right, below, left, then above right, below right, below left and above left.
            // This has to match the order of kNeighbourOffsets, which the loop below follows.
            return {at[-down], at[1], at[down], at[-1], at[1 - down], at[1 + down], at[down - 1], at[-down - 1]};
        }
    }
    // Looks up each neighbour separately without loading chunks, so cells outside the zone or not
    // loaded give null.
    for (size_t i = 0; i < neighbours.size(); ++i)
        neighbours[i] = getBlock(x + BaseBlock::kNeighbourOffsets[i][0], y + BaseBlock::kNeighbourOffsets[i][1], false);
    return neighbours;
}

WorldChunk* WorldZone::loadedChunkOf(int32_t x, int32_t y)
{
    if (x < 0 || y < 0 || x >= width || y >= height)
        return nullptr;
    // The unsigned cast tests both sides at once: for x = 39 and an origin of 40 the difference
    // becomes 4294967295, which is not below the chunk width.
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
    // Without a player the distance is measured from block (0, 0).
    const ax::Vec2 under = player ? player->getBlockUnderBody() : ax::Vec2();
    const double reach = 5.0 * chunkWidth;
    int unloaded = 0;
    for (size_t i = 0; i < loadedChunks.size() && unloaded < 2;) {
        const WorldChunk* chunk = loadedChunks[i];
        const double centreX = chunk->getOriginX() + chunkWidth / 2.0;
        const double centreY = chunk->getOriginY() + chunkHeight / 2.0;
        // A chunk goes only if it is both older than 5 seconds and more than five chunk widths
        // away, 100 blocks for chunks of 20. The age limit keeps a chunk that was just loaded from
        // going at once.
        if (time > chunk->getLoadTime() + 5.0 && std::hypot(under.x - centreX, under.y - centreY) > reach) {
            unloadChunk(i);
            ++unloaded;
            // The position stays, because another chunk now stands where the unloaded one was.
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
    // Its blocks would get their collision shapes back at the places they leave.
    physicsQueue.eraseIf([chunk](BaseBlock* block) { return chunk->holds(block); });
    chunkIndex.erase(chunk->getIndex());
    // Pooled before it leaves the loaded list, so it is never freed in between. Its index stays
    // readable below, since only reset changes it.
    pool.pushBack(chunk);
    loadedChunks.erase(position);
    releasedIndexes.push_back(chunk->getIndex());
}

// A chunk that is not loaded at all has its request cleared too; only a loaded, incomplete one
// keeps it.
void WorldZone::clearChunkRequest(int32_t x, int32_t y)
{
    if (x < 0 || y < 0 || x >= width || y >= height)
        return;
    // A chunk filled only in part stays asked for, and is asked for again when the request times out.
    if (const WorldChunk* chunk = loadedChunkOf(x, y); chunk && !chunk->isComplete())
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
    // Converting a NaN or a value outside the int range is undefined, so such points are turned
    // away before the casts.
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
    // Screen y grows upwards, so the top is at the window's height. One pixel inwards keeps the
    // point inside the window.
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
    // A negative size after clamping means that the rectangle misses the zone.
    if (clamped.size.width < 0 || clamped.size.height < 0)
        return;
    blocks.reserve(size_t(std::ceil(clamped.size.width)) * size_t(std::ceil(clamped.size.height)));
    const auto top = int32_t(clamped.origin.y);
    const auto left = int32_t(clamped.origin.x);
    const auto bottom = int32_t(clamped.origin.y + clamped.size.height);
    const auto right = int32_t(clamped.origin.x + clamped.size.width);
    // Both far edges are included: an origin of 2 and a width of 3 visit columns 2 to 5. Cells
    // outside the zone or not loaded are skipped, so the list can be shorter than the rectangle.
    for (int32_t y = top; y <= bottom; ++y)
        for (int32_t x = left; x <= right; ++x)
            if (BaseBlock* block = getBlock(x, y, false))
                blocks.push_back(block);
}

BaseBlock* WorldZone::findCoveringBlock(int32_t x, int32_t y, BlockLayer layer, bool includeProtected)
{
    // Looks for a larger block that reaches over (x, y) from its own cell up to 5 columns to the
    // left and 3 rows down. It starts at the cell itself and takes the first match, after at most
    // 6 * 4 = 24 cells.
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
    // Cells are numbered row by row over the whole zone: in a zone 100 wide, (7, 2) has key 207.
    int32_t key = x + width * y;
    MetaBlock* meta = getMetaBlockAtIndex(key);
    // Four cases: an existing meta block is updated in place, removed when there is no item,
    // created when only the item is there, and left absent when there is neither.
    if (meta && item) {
        meta->setItem(item);
        meta->setData(data);
    } else if (meta) {
        // All the plain pointers to the meta block go before the release, which may free it.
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
    // A changed item may no longer have a field or a display, so both entries are dropped and made
    // again from the current item.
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
    // Listeners get a pointer to a local variable: they must read the key during the dispatch and
    // not keep the pointer.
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

void WorldZone::setLightHeight(int32_t column, int32_t row)
{
    // Tested against the table, not the zone's width, as the table is empty before configuring and
    // after leaving.
    if (column < 0 || column >= int32_t(lightHeights.size()))
        return;
    lightHeights[size_t(column)] = clampToInt16(row);
}

int32_t WorldZone::getLightHeight(int32_t column) const
{
    // The answer -1 also stands for a column whose light height was never set.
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

}
