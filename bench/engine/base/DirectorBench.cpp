/*
 * Times one turn of the director's main loop with an empty scene and a view that has no window,
 * and counts the heap allocations per turn.
 */
#include <benchmark/benchmark.h>

#include "AllocationCounter.h"
#include "BenchRenderView.h"
#include "base/Director.h"
#include "base/Scene.h"

namespace {

using ax::bench::BenchRenderView;

void directorTurnWithEmptyScene(benchmark::State& state)
{
    ax::Director* director = ax::Director::getInstance();
    auto* view = new BenchRenderView();
    director->setRenderView(view);
    view->release();
    director->runWithScene(ax::Scene::create());
    // One turn before the count starts keeps first-turn work out of both figures.
    director->mainLoop();

    const uint64_t allocationsBefore = ax::bench::allocationCount();
    for (auto _ : state)
        director->mainLoop();
    state.counters["allocations_per_turn"] = benchmark::Counter(
        double(ax::bench::allocationCount() - allocationsBefore) / double(state.iterations()));
    ax::Director::destroyInstance();
}
BENCHMARK(directorTurnWithEmptyScene)->Unit(benchmark::kMicrosecond);

}
