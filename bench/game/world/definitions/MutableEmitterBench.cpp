// A mutable copy of an emitter copies its whole collision chain, which the game section can make as long
// as it likes; destroying the copy takes the chain apart.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include "base/AutoreleasePool.h"
#include "base/Log.h"
#include "base/PoolManager.h"
#include "world/GameConfig.h"
#include "world/definitions/MutableEmitter.h"

namespace {

// Links e0 to e1 and so on by name; the last emitter has no link, which ends the chain. The
// configuration comes back retained, and the caller must release it.
kelvor::GameConfig* chainOf(int64_t length)
{
    ax::setLogLevel(ax::LogLevel::Warn);
    ax::ValueMap emitters;
    for (int64_t i = 0; i < length; ++i) {
        ax::ValueMap emitter;
        if (i + 1 < length)
            emitter["collision emitter"] = ax::Value(fmt::format("e{}", i + 1));
        emitters[fmt::format("e{}", i)] = ax::Value(std::move(emitter));
    }
    auto* config = kelvor::GameConfig::create(ax::ValueMap{{"emitters", ax::Value(std::move(emitters))}});
    config->retain();
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    return config;
}

void BM_DestroyCopiedCollisionChain(benchmark::State& state)
{
    kelvor::GameConfig* config = chainOf(state.range(0));
    const kelvor::Emitter* first = config->getEmitter("e0");
    for (auto _ : state) {
        state.PauseTiming();
        kelvor::MutableEmitter* copy = kelvor::MutableEmitter::create(first);
        // With the copy retained and the pool cleared, the reference held here is the one that
        // keeps it alive, so the timed release() does the destruction. Without the clear, the pool
        // would still hold the copy.
        copy->retain();
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        state.ResumeTiming();
        copy->release();
    }
    // The chain length is the N against which Complexity() fits the times.
    state.SetComplexityN(state.range(0));
    config->release();
}
BENCHMARK(BM_DestroyCopiedCollisionChain)->RangeMultiplier(4)->Range(1000, 16000)->Unit(benchmark::kMillisecond)->Complexity();

}
