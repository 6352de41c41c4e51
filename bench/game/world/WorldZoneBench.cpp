/*
 * Measures three costs of a zone: decoding one chunk with its neighbour masks, updating a zone
 * with a full view, and stepping the physics under a load of debris. The first two use BenchWorld,
 * filled from the repeating pattern in cell(), whose codes must exist in gameSection(). The
 * physics benchmark needs no zone and builds its own space, which it makes current for the run and
 * takes down at the end.
 */
#include <benchmark/benchmark.h>

#include <vector>

#include "AllocationCounter.h"
#include "base/AutoreleasePool.h"
#include "base/PoolManager.h"
#include "render/WorldRenderer.h"
#include "support/BenchZone.h"
#include "world/BaseBlock.h"
#include "world/BlockPayload.h"
#include "world/Player.h"
#include "world/WorldZone.h"
#include "world/physics/ChipmunkSpace.h"
#include "world/physics/Physical.h"

namespace {

// A null shape leaves the "shape" key out of the definition altogether, as for air, the base and
// the liquid.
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

// Earth with rooms of air, a brick wall and a pond: every mask rule and neighbour kind occurs.
kelvor::bench::CellWords cell(int32_t column, int32_t row)
{
    // The pattern repeats every 32 blocks both ways, so all chunks of 32 x 32 have the same
    // content.
    const int32_t x = column % 32;
    const int32_t y = row % 32;
    int64_t first = 2;
    int64_t front = 3;
    // Cuts 4 x 4 rooms along diagonals: at x = 5, y = 9 the sum is 1 + 2 = 3, which gives air. The
    // brick column is set afterwards and so runs through the rooms.
    if ((x / 4 + y / 4) % 3 == 0)
        front = 0;
    if (x == 16)
        front = 131;
    if (y > 24 && x < 8) {
        front = 0;
        // The first word holds the base code in its low byte, the liquid code from bit 8 and a
        // value of 0 to 5 from bit 16. At x = 3 that is 2 + 48640 + 196608 = 245250.
        first |= (190 << 8) | ((x % 6) << 16);
    }
    return {first, 0, front};
}

// A zone of the size the tests use, entered, with the player at its centre.
class BenchWorld : public kelvor::bench::BenchZone {
public:
    // Enters the zone but loads no chunks; the caller chooses between loadAll() and applying a
    // single chunk.
    BenchWorld() : BenchZone(gameSection(), zoneSection(256, 128, 32, 32)) { enter(); }

    // Loads every chunk and centres the view on block (x, y).
    void loadAll(int32_t x, int32_t y)
    {
        loadChunks(cell);
        const ax::Vec2 centre = kelvor::WorldZone::blockToPoint(x, y);
        zone->getWorldRenderer()->setPosition(ax::Vec2(kViewWidth / 2, kViewHeight / 2) - centre);
        player->setPosition(centre);
    }
};

void BM_DecodeChunkWithMasks(benchmark::State& state)
{
    BenchWorld world;
    const ax::ValueVector element = world.chunkElement(3, 1, cell);
    // Applied once before timing, so the blocks can be fetched below and the timed passes write
    // over a chunk that is already there.
    kelvor::BlockPayload::apply(world.zone, element);
    std::vector<kelvor::BaseBlock*> blocks;
    // Chunk (3, 1) starts at block (96, 32), and the index runs row by row: i = 33 is block (97,
    // 33). The pointers are reused after every later apply, so they rely on the zone keeping the
    // same block objects.
    for (int32_t i = 0; i < 1024; ++i)
        blocks.push_back(world.zone->getBlock(96 + i % 32, 32 + i / 32, false));
    const uint64_t allocationsBefore = ax::bench::allocationCount();
    for (auto _ : state) {
        kelvor::BlockPayload::apply(world.zone, element);
        for (kelvor::BaseBlock* block : blocks)
            block->updateNeighbourMasks();
        // No zone update runs in this loop to work off the redraw queue, so it is emptied by hand.
        world.zone->getWorldRenderer()->clearRedrawQueue();
        benchmark::DoNotOptimize(blocks.back()->getFrontMask());
    }
    state.counters["allocations_per_chunk"] =
        double(ax::bench::allocationCount() - allocationsBefore) / double(state.iterations());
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
    kelvor::bench::QuietLog quiet;
    kelvor::ChipmunkSpace* space = kelvor::ChipmunkSpace::create();
    space->retain();
    // The space is made current before any body is created and stays so until the stepping is
    // over.
    kelvor::ChipmunkSpace::setCurrent(space);
    space->setGravity(cpv(0, -1200));
    std::vector<kelvor::Physical*> objects;
    // 4,000 static block boxes: a floor 100 blocks wide and 40 deep.
    for (int i = 0; i < 4000; ++i) {
        kelvor::Physical* block = kelvor::Physical::create(nullptr);
        block->useStaticBody();
        // Row 0 has its centres at y = -840, so the floor's top edge is at -800; the last row's
        // centres are at -3960. The integer division i / 100 picks the row.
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
        // Twenty rows of 100 circles start between y = -20 and -590, all above the floor's top at
        // -800. The shift of 0 to 6 keeps the circles of a column from lining up exactly.
        debris->setPosition(cpv((i % 100) * 80 + 40 + (i % 7), -(i / 100) * 30.0 - 20));
        space->add(debris);
        objects.push_back(debris);
    }
    // Every pass moves the same space on by 1/90 s, so the debris falls further as the iterations
    // add up and the result is an average over that motion.
    for (auto _ : state)
        space->step(1.0f / 90.0f);
    state.SetLabel("2000 circles, 4000 static boxes");
    // The current space is cleared before the release, so it never points at a space that is gone.
    // The pool is emptied last.
    kelvor::ChipmunkSpace::setCurrent(nullptr);
    space->release();
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
}
BENCHMARK(BM_PhysicsStepDebrisOverBlocks)->Unit(benchmark::kMicrosecond);

}
