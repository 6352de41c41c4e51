// Building the map window's pictures for a 2000 × 1000 zone, and one explored chunk's shade update while
// the map is closed, on the tests' recording device and window-less view.
#include <benchmark/benchmark.h>

#include "base/Director.h"
#include "base/Log.h"
#include "base/PoolManager.h"
#include "base/AutoreleasePool.h"
#include "gui/windows/GameMap.h"
#include "support/RecordingDevice.h"
#include "support/RecordingRenderView.h"
#include "world/GameConfig.h"
#include "world/Player.h"
#include "world/WorldZone.h"

namespace {

class QuietLog : public ax::LogSink {
public:
    QuietLog() { ax::setLogSink(this); }
    ~QuietLog() override { ax::setLogSink(nullptr); }
    void write(const ax::LogItem&, std::string_view) override {}
};

ax::ValueMap zoneSection(int32_t width, int32_t height)
{
    ax::ValueMap section;
    section["id"] = ax::Value("bench-zone");
    section["name"] = ax::Value("Bench Zone");
    section["size"] = ax::Value(ax::ValueVector{ax::Value(width), ax::Value(height)});
    section["chunk_size"] = ax::Value(ax::ValueVector{ax::Value(40), ax::Value(40)});
    ax::ValueVector surface;
    for (int32_t i = 0; i < width; ++i)
        surface.emplace_back(180 + (i * 7) % 60);
    section["surface"] = ax::Value(std::move(surface));
    return section;
}

class BenchMap {
public:
    BenchMap()
    {
        auto* view = new ax::test::RecordingRenderView(calls, 1536, 864);
        ax::Director::getInstance()->setRenderView(view);
        view->release();
        config = kelvor::GameConfig::create(ax::ValueMap{});
        config->retain();
        player = kelvor::Player::create(nullptr);
        player->retain();
        zone = kelvor::WorldZone::create(nullptr);
        zone->retain();
        zone->setUp();
        zone->configure(zoneSection(2000, 1000));
        map = kelvor::GameMap::create(zone);
        map->retain();
        map->onEnter();
    }

    ~BenchMap()
    {
        map->onExit();
        map->release();
        zone->release();
        player->release();
        config->release();
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        ax::Director::destroyInstance();
    }

    QuietLog quiet;
    ax::test::RecordingDeviceScope device;
    ax::test::CallLog calls;
    kelvor::GameConfig* config = nullptr;
    kelvor::Player* player = nullptr;
    kelvor::WorldZone* zone = nullptr;
    kelvor::GameMap* map = nullptr;
};

void BM_GameMapBuild2000x1000(benchmark::State& state)
{
    BenchMap world;
    for (auto _ : state) {
        world.map->buildMap();
        benchmark::DoNotOptimize(world.map->getGroundPixels().data());
    }
}
BENCHMARK(BM_GameMapBuild2000x1000)->Unit(benchmark::kMillisecond);

void BM_GameMapFogUpdate(benchmark::State& state)
{
    BenchMap world;
    world.map->buildMap();
    int32_t chunk = 0;
    for (auto _ : state) {
        world.map->applyTweenValue(0.0f, std::to_string(chunk));
        chunk = (chunk + 1) % world.zone->getChunkCount();
    }
}
BENCHMARK(BM_GameMapFogUpdate)->Unit(benchmark::kMicrosecond);

}
