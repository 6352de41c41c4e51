#pragma once

// The zone the player is in: one node for the whole run, made by the game manager at the first
// configuration command and configured again for every zone entered. It holds the zone's geometry, its
// pooled chunks of blocks, meta blocks, players, physics space and weather, asks the server for the
// chunks around the view and steps the world every frame. It notifies the game manager (the overlay,
// alerts) and sends through its TCP client; both are reached through GameManager::getInstance.
// Reaches up, as the design crosses: it makes its scene renderer and world renderer, enters the input
// manager, tells the game manager and sends through the link.

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <chipmunk/chipmunk.h>
#include <tsl/robin_map.h>

#include "base/Node.h"
#include "base/RetainedVector.h"
#include "base/Value.h"
#include "base/math/Rect.h"
#include "world/definitions/Item.h"

namespace ax {
class Clock;
class SpriteFrame;
}

namespace kelvor {

class BaseBlock;
class ChipmunkSpace;
class Entity;
class GameManager;
class MetaBlock;
class MutableEmitter;
class SceneRenderer;
class WorldChunk;
class WorldRenderer;

class WorldZone : public ax::Node {
public:
    enum State : int32_t { INACTIVE = 0, ACTIVE = 1, LEAVING = 2 };

    static constexpr float kBlockSize = 80.0f;
    static constexpr size_t kPooledChunks = 60;
    // Past these a zone section is refused: the pool preallocates 60 chunks of the chunk size, and the
    // explored flags take a byte per chunk.
    static constexpr int32_t kMaxBlocksPerChunk = 4096;
    static constexpr int64_t kMaxChunkCount = 1 << 20;
    static constexpr double kRequestInterval = 0.5;
    static constexpr double kRequestTimeout = 10.0;
    static constexpr double kReleaseInterval = 0.666;
    static constexpr double kPhysicsBudget = 0.005;
    static constexpr float kFixedStep = 1.0f / 90.0f;
    // A slow frame runs at most this many physics steps and drops the rest of its time, so that it does
    // not make the next frame slower still.
    static constexpr int32_t kMaxPhysicsSteps = 6;
    // Bounds against entity floods: the entities kept by id, and the untracked ones ("*"), of which the
    // oldest leaves the world when another comes.
    static constexpr size_t kMaxEntities = 1024;
    static constexpr size_t kMaxUntracked = 128;
    static constexpr cpBitmask kBlockFilterBits = 2006;
    static constexpr cpCollisionType kPlayerCollisionType = 2;
    static constexpr cpCollisionType kDebrisCollisionType = 3;
    static constexpr int32_t kPrefetchMargin = 20;

    // In state inactive; it becomes the current zone.
    static WorldZone* create(GameManager* manager);
    // Null before the first configuration command.
    static WorldZone* getCurrent();
    static double getPhysicsAccumulator();
    static void setPhysicsAccumulator(double seconds);

    static ax::Vec2 blockToPoint(int32_t x, int32_t y);
    static ax::Vec2 pointToBlock(const ax::Vec2& point);

    ~WorldZone() override;

    // Creates the scene renderer (a child) and keeps its world renderer.
    void setUp();
    // False, with a log line and nothing of the zone changed, for a section whose geometry is unusable.
    bool configure(const ax::ValueMap& configuration);
    void enter();
    void begin();
    // Only while active: the zone stops, hides its renderer and forgets its data.
    void leave();
    // Runs only while active.
    void update(float dt) override;

    // Blocks and chunks.
    BaseBlock* getBlock(int32_t x, int32_t y, bool create);
    // The chunk holding block (x, y); with the create flag an unloaded one comes from the pool. Null
    // outside the zone.
    WorldChunk* getChunkOfBlock(int32_t x, int32_t y, bool create);
    // The loaded neighbours of block (x, y) in neighbour order, null where none is loaded.
    std::array<BaseBlock*, 8> getNeighbourBlocks(int32_t x, int32_t y);
    void cleanupChunks();
    void clearChunkRequest(int32_t x, int32_t y);
    void queueBlockPhysics(BaseBlock* block);
    BaseBlock* getBlockAtPoint(const ax::Vec2& point);
    BaseBlock* getBlockAtScreenPoint(const ax::Vec2& point);
    ax::Vec2 getTopLeftVisibleBlock() const;
    ax::Vec2 getBottomRightVisibleBlock() const;
    // The rectangle is in blocks: origin at its top-left cell, y growing downwards.
    std::vector<BaseBlock*> getBlocksInRect(const ax::Rect& rect);
    // The same into the caller's list (cleared first), which keeps its storage from call to call.
    void getBlocksInRect(const ax::Rect& rect, std::vector<BaseBlock*>& blocks);
    BaseBlock* findCoveringBlock(int32_t x, int32_t y, BlockLayer layer, bool includeProtected);

    // Meta blocks.
    void setMetaBlock(int32_t x, int32_t y, Item* item, const ax::ValueMap& data);
    MetaBlock* getMetaBlock(int32_t x, int32_t y) const;
    MetaBlock* getMetaBlockAtIndex(int32_t index) const;
    // By cell index.
    const tsl::robin_map<int32_t, MetaBlock*>& getMetaBlocks() const { return metaBlocks; }
    const std::map<int32_t, MetaBlock*>& getForceFields() const { return forceFields; }
    const std::map<int32_t, MetaBlock*>& getDisplayedMetaBlocks() const { return displayMap; }

    // Creates the entity, or renames the one of that id and merges the details into it; null when the
    // kind gives no entity. Entities of code 0 are other players. Details "<" and ">" naming two tracked
    // entities turn the first, when it is a block entity, to face the second.
    Entity* addEntity(int32_t id, int32_t code, const std::string& name, const ax::ValueMap& details);
    // Null for an id the zone does not know.
    Entity* getEntity(int32_t id) const;
    void removeEntity(int32_t id, bool exitEffect);
    // Players in the zone besides the local one.
    int32_t getOtherPlayerCount() const;
    // Other players' avatars by entity id, untracked ones too.
    const tsl::robin_map<int32_t, Entity*>& getPlayers() const { return players; }
    bool hasEntity(int32_t id) const { return entities.count(id) != 0; }

    // Collisions of the player's shapes (type 2) with blocks, bounds and untyped entities (type 0).
    bool playerContactBegin(cpArbiter* arbiter, ChipmunkSpace* space);
    void playerContactSeparate(cpArbiter* arbiter, ChipmunkSpace* space);
    // Post-solve of debris (type 3) against blocks and bounds: the debris takes the contact point.
    void debrisContact(cpArbiter* arbiter, ChipmunkSpace* space);

    // Status from the server.
    void updateStatus(const ax::ValueMap& status);
    void setChunkExplored(int32_t index, bool explored);
    bool isChunkExplored(int32_t index) const;
    void setLightHeight(int32_t column, int32_t row);
    int32_t getLightHeight(int32_t column) const;
    int32_t getSurfaceHeight(int32_t column) const;
    void toggleBookmark();
    void showBlockInfo(BaseBlock* block);

    // Through the game manager's TCP client, or the installed message sink.
    void send(uint8_t messageId, ax::ValueVector&& arguments) const;

    // The time source of every zone timer; null is the monotonic clock.
    void setClock(const ax::Clock* source) { clock = source; }
    double now() const;

    State getState() const { return state; }
    const std::string& getZoneId() const { return zoneId; }
    const std::string& getZoneName() const { return zoneName; }
    const std::string& getBiomeName() const { return biomeName; }
    uint8_t getBiome() const { return biome; }
    const ax::ValueMap& getBiomeConfig() const { return biomeConfig; }
    bool isMember() const { return member; }
    bool isBookmarked() const { return bookmarked; }
    bool isProtectedZone() const { return protectedZone; }
    const std::string& getProtectedReason() const { return protectedReason; }
    int64_t getSeed() const { return seed; }
    int32_t getWidth() const { return width; }
    int32_t getHeight() const { return height; }
    int32_t getChunkWidth() const { return chunkWidth; }
    int32_t getChunkHeight() const { return chunkHeight; }
    int32_t getBlocksPerChunk() const { return blocksPerChunk; }
    int32_t getChunkCount() const { return chunkCount; }
    int32_t getChunksAcross() const { return chunksAcross; }
    int32_t getChunksDown() const { return chunksDown; }
    int32_t getLowestSurface() const { return lowestSurface; }
    int32_t getHighestSurface() const { return highestSurface; }
    int32_t getExploredCount() const { return exploredCount; }
    const std::vector<std::pair<double, ax::SpriteFrame*>>* getDepthSprites(const std::string& name) const;
    ChipmunkSpace* getSpace() const { return space; }
    SceneRenderer* getSceneRenderer() const { return sceneRenderer; }
    WorldRenderer* getWorldRenderer() const { return worldRenderer; }
    const ax::RetainedVector<WorldChunk>& getPool() const { return pool; }
    const ax::RetainedVector<WorldChunk>& getLoadedChunks() const { return loadedChunks; }
    WorldChunk* getChunk(int32_t index) const;
    const std::map<int32_t, double>& getPendingRequests() const { return pendingRequests; }
    const std::vector<int32_t>& getReleasedIndexes() const { return releasedIndexes; }
    size_t getPhysicsQueueSize() const { return physicsQueue.size(); }
    bool isWaitingForChunks() const { return waitingForChunks; }
    bool isSpinnerShown() const { return spinnerShown; }
    MetaBlock* getNearestDamagingField() const { return nearestDamagingField; }
    const ax::ValueMap& getMachines() const { return machines; }
    const ax::ValueVector& getWeather() const { return weather; }
    MutableEmitter* getPrecipitationEmitter() const { return precipitationEmitter; }
    bool isRain() const { return rain; }
    float getDaylight() const { return daylight; }
    float getTimeOfDay() const { return timeOfDay; }
    float getPrecipitation() const { return precipitation; }
    float getAcidity() const { return acidity; }
    float getWeatherValue3() const { return weatherValue3; }
    float getSkyExposure() const { return skyExposure; }
    void setSkyExposure(float exposure) { skyExposure = exposure; }

private:
    struct Geometry {
        int32_t width = 0;
        int32_t height = 0;
        int32_t chunkWidth = 0;
        int32_t chunkHeight = 0;
    };

    explicit WorldZone(GameManager* manager);

    static bool readGeometry(const ax::ValueMap& configuration, Geometry& geometry);
    void applyGeometry(const Geometry& geometry);
    void readIdentity(const ax::ValueMap& configuration);
    void readPrecipitation();
    void readSurfaceAndExplored(const ax::ValueMap& configuration);
    void preallocateChunks();
    void readDepthSprites(const ax::ValueMap& configuration);
    void createSpace();
    void releaseContainers();
    void releaseMetaBlocks();
    void dropZoneContents();
    void releaseLoadedChunks();
    void unloadChunk(size_t position);
    Entity* trackedEntityNamedBy(const ax::ValueMap& details, const char* key) const;
    void turnBlockEntity(const ax::ValueMap& details);
    static bool releaseAndErase(tsl::robin_map<int32_t, Entity*>& map, int32_t id);
    static void releaseAll(tsl::robin_map<int32_t, Entity*>& map);
    void keepUntracked(Entity* entity);
    void dropOldestUntracked();
    void releaseUntracked();
    WorldChunk* loadedChunkOf(int32_t x, int32_t y);

    ax::Rect visibleBlockRect() const;
    void collectMissingChunks(const ax::Rect& view, std::vector<int32_t>& missing, bool prefetch) const;
    void requestChunks(const std::vector<int32_t>& missing);
    void reportReleasedChunks();
    void workPhysicsQueue();
    void findNearestDamagingField();
    void updateEntities(float dt);
    void stepPhysics(float dt);
    void updateWeather(float dt);
    void spawnPrecipitation(const ax::Rect& view);
    ax::Vec2 playerVelocity() const;
    void updateAmbience();
    void playAmbientSound();
    float random01() const;

    GameManager* manager;
    SceneRenderer* sceneRenderer = nullptr;
    WorldRenderer* worldRenderer = nullptr;
    const ax::Clock* clock = nullptr;
    State state = INACTIVE;

    std::string zoneId;
    std::string zoneName;
    std::string biomeName;
    uint8_t biome = 5;
    ax::ValueMap biomeConfig;
    bool member = false;
    bool bookmarked = false;
    bool protectedZone = false;
    std::string protectedReason;
    int64_t seed = 0;

    int32_t width = 0;
    int32_t height = 0;
    int32_t totalBlocks = 0;
    int32_t chunkWidth = 0;
    int32_t chunkHeight = 0;
    int32_t blocksPerChunk = 0;
    int32_t chunkCount = 0;
    int32_t chunksAcross = 0;
    int32_t chunksDown = 0;
    std::vector<int16_t> surfaceHeights;
    int32_t lowestSurface = 0;
    int32_t highestSurface = 0;
    std::vector<int16_t> lightHeights;
    std::vector<uint8_t> explored;
    int32_t exploredCount = 0;
    std::map<std::string, std::vector<std::pair<double, ax::SpriteFrame*>>> depthSprites;

    ax::RetainedVector<WorldChunk> pool;
    ax::RetainedVector<WorldChunk> loadedChunks;
    tsl::robin_map<int32_t, WorldChunk*> chunkIndex;
    // The chunk of the last block lookup: neighbour lookups mostly stay inside it.
    WorldChunk* cachedChunk = nullptr;
    std::map<int32_t, double> pendingRequests;
    std::vector<int32_t> releasedIndexes;
    double lastRequestTime = -1e9;
    // The frame's missing chunks; kept so that its storage lasts from frame to frame.
    std::vector<int32_t> missingChunks;
    double lastReleaseTime = -1e9;
    ax::RetainedVector<BaseBlock> physicsQueue;

    // Retained.
    tsl::robin_map<int32_t, MetaBlock*> metaBlocks;
    std::map<int32_t, MetaBlock*> forceFields;
    std::map<int32_t, MetaBlock*> displayMap;
    MetaBlock* nearestDamagingField = nullptr;

    // Both retained.
    tsl::robin_map<int32_t, Entity*> entities;
    tsl::robin_map<int32_t, Entity*> players;
    // Retained, oldest first; nothing else finds them.
    std::deque<Entity*> untrackedEntities;
    bool warnedEntityBound = false;

    ax::ValueMap machines;
    ax::ValueVector weather;
    bool weatherInitialised = false;
    float daylight = 0.0f;
    float timeOfDay = 0.0f;
    float precipitation = 0.0f;
    float acidity = 0.0f;
    float weatherValue3 = 0.0f;
    float skyExposure = 0.0f;

    ChipmunkSpace* space = nullptr;
    float fixedStep = kFixedStep;

    MutableEmitter* precipitationEmitter = nullptr;
    bool rain = false;

    bool waitingForChunks = false;
    bool spinnerShown = false;
    double loadingFinishedTime = 0.0;
    double nextPrecipitationTime = 0.0;
    double nextAmbientSoundTime = 0.0;
};

}
