// Definition lookups by code and by name run for every decoded block layer and every drawn block; the
// load pass and the biome switch run once per configuration and zone.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include "base/AutoreleasePool.h"
#include "base/Log.h"
#include "base/PoolManager.h"
#include "world/GameConfig.h"
#include "world/definitions/Item.h"

namespace {

constexpr int kItems = 2000;

// Builds 2000 items whose codes run from 0 to 1999 and whose names carry the same number, so the
// lookups by code and by name cover the same set. Every tenth item also has a "change" list, 200
// in all, and the connectors are keyed "0" to "16".
ax::ValueMap syntheticSection()
{
    ax::ValueMap items;
    for (int i = 0; i < kItems; ++i) {
        ax::ValueMap item{{"code", ax::Value(i)}, {"layer", ax::Value("front")}, {"title", ax::Value("Block")},
                          {"sprite", ax::Value(ax::ValueVector{ax::Value(fmt::format("block/{}", i)), ax::Value(3)})},
                          {"sprite_continuity", ax::Value("block")}, {"use", ax::Value(ax::ValueMap{{"climb", ax::Value(true)}})}};
        if (i % 10 == 0)
            item["change"] = ax::Value(ax::ValueVector{ax::Value(ax::ValueMap{{"inherit", ax::Value(true)}})});
        items[fmt::format("block/{}", i)] = ax::Value(std::move(item));
    }
    ax::ValueMap connectors;
    for (int k = 0; k < 17; ++k)
        connectors[std::to_string(k)] = ax::Value(ax::ValueVector{ax::Value(ax::ValueVector{ax::Value("c"), ax::Value(90)})});
    return {{"items", ax::Value(std::move(items))}, {"connectors", ax::Value(std::move(connectors))}};
}

// Builds the configuration on the first call and hands the same one to every later caller. It must
// be retained before the pool is cleared, or the pool's release would leave the static pointer
// dangling.
kelvor::GameConfig* loaded()
{
    static kelvor::GameConfig* config = [] {
        ax::setLogLevel(ax::LogLevel::Warn);
        auto* made = kelvor::GameConfig::create(syntheticSection());
        made->retain();
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        return made;
    }();
    return config;
}

void BM_ItemByCode(benchmark::State& state)
{
    kelvor::GameConfig* config = loaded();
    uint16_t code = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(config->getItem(code));
        // 7919 shares no factor with 2000, so the walk visits every code once before it repeats,
        // in jumps rather than in order: 0, 1919, 1838 and so on. Changing kItems to a multiple of
        // 7919 would break this.
        code = uint16_t((code + 7919) % kItems);
    }
}
BENCHMARK(BM_ItemByCode);

void BM_ItemByName(benchmark::State& state)
{
    kelvor::GameConfig* config = loaded();
    // The names are formatted before the loop, so the timing holds the lookup and not the string
    // building.
    std::vector<std::string> names;
    for (int i = 0; i < kItems; ++i)
        names.push_back(fmt::format("block/{}", i));
    size_t at = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(config->getItemByName(names[at]));
        at = (at + 7919) % names.size();
    }
}
BENCHMARK(BM_ItemByName);

void BM_LoadPass(benchmark::State& state)
{
    // This benchmark does not go through loaded(), so it sets the log level itself.
    ax::setLogLevel(ax::LogLevel::Warn);
    ax::ValueMap section = syntheticSection();
    for (auto _ : state) {
        auto* config = kelvor::GameConfig::create(section);
        benchmark::DoNotOptimize(config);
        // Nothing retains the configuration, so clearing the pool drops it here; the time
        // therefore covers taking it apart as well as loading it, and passes do not pile up in
        // memory.
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_LoadPass)->Unit(benchmark::kMillisecond);

// Works on the shared configuration, which stays on the "plain" biome afterwards. One call counts
// as 2000 items in the reported rate.
void BM_SetBiome(benchmark::State& state)
{
    kelvor::GameConfig* config = loaded();
    for (auto _ : state)
        config->setBiome("plain");
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_SetBiome)->Unit(benchmark::kMillisecond);

}
