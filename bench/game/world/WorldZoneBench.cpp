#include <benchmark/benchmark.h>

#include <vector>

#include "base/AutoreleasePool.h"
#include "base/Director.h"
#include "base/Log.h"
#include "base/PoolManager.h"
#include "render/WorldRenderer.h"
#include "support/RecordingRenderView.h"
#include "world/BaseBlock.h"
#include "world/BlockPayload.h"
#include "world/GameConfig.h"
#include "world/Player.h"
#include "world/WorldZone.h"
#include "world/physics/ChipmunkSpace.h"
#include "world/physics/Physical.h"

namespace {

class QuietLog : public ax::LogSink {
public:
    QuietLog() { ax::setLogSink(this); }
    ~QuietLog() override { ax::setLogSink(nullptr); }
    void write(const ax::LogItem&, std::string_view) override {}
};

ax::Value item(int code, const char* layer, const char* shape)
{
    ax::ValueMap definition;
    definition["code"] = ax::Value(code);
    definition["layer"] = ax::Value(layer);
    if (shape)
        definition["shape"] = ax::Value(shape);
    return ax::Value(std::move(definition));
}

ax::ValueMap gameSection()
{
    ax::ValueMap items;
    items["air"] = item(0, "front", nullptr);
    items["base/earth"] = item(2, "base", nullptr);
    items["ground/earth"] = item(3, "front", "box");
    items["building/brick"] = item(131, "front", "box");
    items["liquid/water"] = item(190, "liquid", nullptr);
    ax::ValueMap section;
    section["items"] = ax::Value(std::move(items));
    return section;
}

ax::ValueMap zoneSection()
{
    ax::ValueMap section;
    section["id"] = ax::Value("bench-zone");
    section["size"] = ax::Value(ax::ValueVector{ax::Value(256), ax::Value(128)});
    section["chunk_size"] = ax::Value(ax::ValueVector{ax::Value(32), ax::Value(32)});
    return section;
}

// Earth with rooms of air, a brick wall and a pond: every mask rule and neighbour kind occurs.
ax::ValueVector chunkElement(int32_t chunkX, int32_t chunkY)
{
    ax::ValueVector words;
    words.reserve(3 * 1024);
    for (int32_t i = 0; i < 1024; ++i) {
        const int32_t x = i % 32;
        const int32_t y = i / 32;
        int64_t first = 2;
        int64_t front = 3;
        if ((x / 4 + y / 4) % 3 == 0)
            front = 0;
        if (x == 16)
            front = 131;
        if (y > 24 && x < 8) {
            front = 0;
            first |= (190 << 8) | ((x % 6) << 16);
        }
        words.emplace_back(first);
        words.emplace_back(int64_t(0));
        words.emplace_back(front);
    }
    return ax::ValueVector{ax::Value(chunkX * 32), ax::Value(chunkY * 32), ax::Value(32), ax::Value(32),
        ax::Value(std::move(words))};
}

// A zone of the size the tests use, on a 1536 × 864 window-less view, with the player at its centre.
class BenchWorld {
public:
    BenchWorld()
    {
        auto* view = new ax::test::RecordingRenderView(calls, 1536, 864);
        ax::Director::getInstance()->setRenderView(view);
        view->release();
        config = kelvor::GameConfig::create(gameSection());
        config->retain();
        player = kelvor::Player::create(nullptr);
        player->retain();
        zone = kelvor::WorldZone::create(nullptr);
        zone->retain();
        zone->setUp();
        zone->configure(zoneSection());
        zone->enter();
    }

    ~BenchWorld()
    {
        zone->leave();
        zone->release();
        player->release();
        config->release();
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        ax::Director::destroyInstance();
    }

    // Loads every chunk and centres the view on block (x, y).
    void loadAll(int32_t x, int32_t y)
    {
        for (int32_t chunkY = 0; chunkY < zone->getChunksDown(); ++chunkY)
            for (int32_t chunkX = 0; chunkX < zone->getChunksAcross(); ++chunkX)
                kelvor::BlockPayload::apply(zone, chunkElement(chunkX, chunkY));
        const ax::Vec2 centre = kelvor::WorldZone::blockToPoint(x, y);
        zone->getWorldRenderer()->setPosition(ax::Vec2(768, 432) - centre);
        player->setPosition(centre);
    }

    QuietLog quiet;
    ax::test::CallLog calls;
    kelvor::GameConfig* config = nullptr;
    kelvor::Player* player = nullptr;
    kelvor::WorldZone* zone = nullptr;
};

void BM_DecodeChunkWithMasks(benchmark::State& state)
{
    BenchWorld world;
    const ax::ValueVector element = chunkElement(3, 1);
    kelvor::BlockPayload::apply(world.zone, element);
    std::vector<kelvor::BaseBlock*> blocks;
    for (int32_t i = 0; i < 1024; ++i)
        blocks.push_back(world.zone->getBlock(96 + i % 32, 32 + i / 32, false));
    for (auto _ : state) {
        kelvor::BlockPayload::apply(world.zone, element);
        for (kelvor::BaseBlock* block : blocks)
            block->updateNeighbourMasks();
        world.zone->getWorldRenderer()->clearRedrawQueue();
        benchmark::DoNotOptimize(blocks.back()->getFrontMask());
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.SetLabel("per chunk of 32 x 32");
}
BENCHMARK(BM_DecodeChunkWithMasks)->Unit(benchmark::kMicrosecond);

void BM_ZoneUpdateFullView(benchmark::State& state)
{
    BenchWorld world;
    world.loadAll(128, 64);
    // Warm up: the first frames draw the queued blocks and build their collision shapes.
    for (int i = 0; i < 10; ++i)
        world.zone->update(1.0f / 60.0f);
    for (auto _ : state) {
        world.zone->update(1.0f / 60.0f);
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
    }
    state.SetLabel("1536 x 864 view, no drawing");
}
BENCHMARK(BM_ZoneUpdateFullView)->Unit(benchmark::kMicrosecond);

void BM_PhysicsStepDebrisOverBlocks(benchmark::State& state)
{
    QuietLog quiet;
    kelvor::ChipmunkSpace* space = kelvor::ChipmunkSpace::create();
    space->retain();
    kelvor::ChipmunkSpace::setCurrent(space);
    space->setGravity(cpv(0, -1200));
    std::vector<kelvor::Physical*> objects;
    // 4,000 static block boxes: a floor 100 blocks wide and 40 deep.
    for (int i = 0; i < 4000; ++i) {
        kelvor::Physical* block = kelvor::Physical::create(nullptr);
        block->useStaticBody();
        const cpVect centre = cpv((i % 100 + 0.5) * 80, -(i / 100 + 10.5) * 80);
        block->setBox(cpv(80, 80), centre);
        block->setFilterBits(2006);
        space->add(block);
        objects.push_back(block);
    }
    // 2,000 debris particles falling onto it.
    for (int i = 0; i < 2000; ++i) {
        kelvor::Physical* debris = kelvor::Physical::create(nullptr);
        debris->setCircle(6.0f, cpvzero);
        debris->setCollisionType(3);
        debris->setFilterBits(256);
        debris->setPosition(cpv((i % 100) * 80 + 40 + (i % 7), -(i / 100) * 30.0 - 20));
        space->add(debris);
        objects.push_back(debris);
    }
    for (auto _ : state)
        space->step(1.0f / 90.0f);
    state.SetLabel("2000 circles, 4000 static boxes");
    kelvor::ChipmunkSpace::setCurrent(nullptr);
    space->release();
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
}
BENCHMARK(BM_PhysicsStepDebrisOverBlocks)->Unit(benchmark::kMicrosecond);

}
