/*
 * Builds the engine and game state a benchmark runs against and takes it down again. The
 * constructor puts a recording view on the director, then creates the configuration, the player
 * and the zone; enter() and loadChunks() work on that zone afterwards. The static builders produce
 * the values that configure a zone or fill its blocks, and chunkElement() fits a block rectangle
 * to the zone's chunk grid.
 */
#include "support/BenchZone.h"

#include "base/AutoreleasePool.h"
#include "base/Director.h"
#include "base/PoolManager.h"
#include "world/BlockPayload.h"
#include "world/GameConfig.h"
#include "world/Player.h"
#include "world/WorldZone.h"

namespace kelvor::bench {

BenchZone::BenchZone(const ax::ValueMap& gameSection, const ax::ValueMap& zoneSection,
    const std::function<void()>& registerAssets)
{
    ax::Director* director = ax::Director::getInstance();
    auto* view = new ax::test::RecordingRenderView(calls, kViewWidth, kViewHeight);
    director->setRenderView(view);
    view->release();
    director->setProjection(ax::Director::Projection::_2D);
    if (registerAssets)
        registerAssets();
    config = GameConfig::create(gameSection);
    config->retain();
    player = Player::create(nullptr);
    player->retain();
    zone = WorldZone::create(nullptr);
    zone->retain();
    zone->setUp();
    zone->configure(zoneSection);
}

// The objects go in the reverse of their creation order. The quiet member is destroyed after this
// body, so the log stays silent through the teardown.
BenchZone::~BenchZone()
{
    if (entered)
        zone->leave();
    zone->release();
    player->release();
    config->release();
    // Objects still waiting in the pool are released while the director exists.
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    ax::Director::destroyInstance();
}

ax::ValueMap BenchZone::zoneSection(int32_t width, int32_t height, int32_t chunkWidth, int32_t chunkHeight)
{
    ax::ValueMap section;
    section["id"] = ax::Value("bench-zone");
    section["size"] = ax::Value(ax::ValueVector{ax::Value(width), ax::Value(height)});
    section["chunk_size"] = ax::Value(ax::ValueVector{ax::Value(chunkWidth), ax::Value(chunkHeight)});
    return section;
}

ax::ValueVector BenchZone::blocksElement(int32_t x, int32_t y, int32_t w, int32_t h, const CellFunction& cell)
{
    ax::ValueVector words;
    words.reserve(size_t(3 * w * h));
    // Rows are the outer loop and cell() gets zone coordinates: a 2 × 2 element at (16, 0) asks
    // for (16, 0), (17, 0), (16, 1), (17, 1).
    for (int32_t row = y; row < y + h; ++row)
        for (int32_t column = x; column < x + w; ++column) {
            const CellWords value = cell(column, row);
            words.emplace_back(value.first);
            words.emplace_back(value.second);
            words.emplace_back(value.third);
        }
    return ax::ValueVector{ax::Value(x), ax::Value(y), ax::Value(w), ax::Value(h), ax::Value(std::move(words))};
}

void BenchZone::enter()
{
    zone->enter();
    entered = true;
}

ax::ValueVector BenchZone::chunkElement(int32_t chunkX, int32_t chunkY, const CellFunction& cell) const
{
    const int32_t width = zone->getChunkWidth();
    const int32_t height = zone->getChunkHeight();
    // With 16 × 8 chunks, chunk (2, 1) starts at block (32, 8).
    return blocksElement(chunkX * width, chunkY * height, width, height, cell);
}

void BenchZone::loadChunks(const CellFunction& cell)
{
    for (int32_t chunkY = 0; chunkY < zone->getChunksDown(); ++chunkY)
        for (int32_t chunkX = 0; chunkX < zone->getChunksAcross(); ++chunkX)
            BlockPayload::apply(zone, chunkElement(chunkX, chunkY, cell));
}

}
