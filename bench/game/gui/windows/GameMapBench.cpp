// Building the map window's pictures for a 2000 × 1000 zone, and one explored chunk's shade update while
// the map is closed, on the tests' recording device and window-less view.
#include <benchmark/benchmark.h>

#include "gui/windows/GameMap.h"
#include "support/BenchZone.h"
#include "support/RecordingDevice.h"
#include "world/WorldZone.h"

namespace {

// The surface list needs one entry per column. The entries stay within 180 to 239 and repeat every
// 60 columns: column 9 gives 180 + 63 % 60 = 183.
ax::ValueMap zoneSection(int32_t width, int32_t height)
{
    ax::ValueMap section = kelvor::bench::BenchZone::zoneSection(width, height, 40, 40);
    section["name"] = ax::Value("Bench Zone");
    ax::ValueVector surface;
    for (int32_t i = 0; i < width; ++i)
        surface.emplace_back(180 + (i * 7) % 60);
    section["surface"] = ax::Value(std::move(surface));
    return section;
}

// Members are built in the order device, world, map pointer and destroyed in reverse. The
// destructor body runs before that, so the map leaves and is released while its zone and the
// device still exist.
class BenchMap {
public:
    BenchMap()
    {
        map = kelvor::GameMap::create(world.zone);
        map->retain();
        map->onEnter();
    }

    ~BenchMap()
    {
        map->onExit();
        map->release();
    }

    ax::test::RecordingDeviceScope device;
    kelvor::bench::BenchZone world{ax::ValueMap{}, zoneSection(2000, 1000)};
    kelvor::GameMap* map = nullptr;
};

void BM_GameMapBuild2000x1000(benchmark::State& state)
{
    BenchMap bench;
    for (auto _ : state) {
        bench.map->buildMap();
        benchmark::DoNotOptimize(bench.map->getGroundPixels().data());
    }
}
BENCHMARK(BM_GameMapBuild2000x1000)->Unit(benchmark::kMillisecond);

void BM_GameMapFogUpdate(benchmark::State& state)
{
    BenchMap bench;
    // Built once outside the timing, so the loop only updates pictures that are already there.
    bench.map->buildMap();
    int32_t chunk = 0;
    for (auto _ : state) {
        bench.map->applyTweenValue(0.0f, std::to_string(chunk));
        // Walks through the chunks in turn and wraps at the zone's count; 2000 × 1000 blocks in 40
        // × 40 chunks make 50 × 25 = 1250.
        chunk = (chunk + 1) % bench.world.zone->getChunkCount();
    }
}
BENCHMARK(BM_GameMapFogUpdate)->Unit(benchmark::kMicrosecond);

}
