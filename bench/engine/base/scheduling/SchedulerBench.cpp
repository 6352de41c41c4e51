/*
 * Times one scheduler pass under a mixed load: 100 closures posted to the main thread, then one
 * update over 1000 frame updates and 1000 repeating timers. Untimed passes run first, and the
 * allocation count starts after them.
 */
#include <benchmark/benchmark.h>

#include <vector>

#include "../AllocationCounter.h"
#include "base/scheduling/Scheduler.h"

namespace {

void schedulerPass(benchmark::State& state)
{
    constexpr int kUpdates = 1000;
    constexpr int kTimers = 1000;
    constexpr int kPosts = 100;
    ax::Scheduler scheduler;
    // Only the addresses of these bytes matter: each registration gets its own target, so the
    // vector must keep its size.
    std::vector<char> targets(kUpdates + kTimers);
    uint64_t work = 0;
    for (int i = 0; i < kUpdates; ++i)
        scheduler.scheduleFrameUpdate([&work](float) { ++work; }, &targets[size_t(i)], i % 7 - 3, false);
    for (int i = 0; i < kTimers; ++i) {
        // Intervals run from 0 to 9 ms, all shorter than the 16 ms step.
        scheduler.scheduleCallbackForever([&work](float) { ++work; }, &targets[size_t(kUpdates + i)],
                                          0.001f * float(i % 10), false, "tick");
    }
    auto pass = [&] {
        for (int i = 0; i < kPosts; ++i)
            scheduler.runOnMainThread([&work] { ++work; });
        scheduler.update(0.016f);
    };
    // Warm up so every buffer has reached its steady size.
    for (int i = 0; i < 3; ++i)
        pass();

    const uint64_t allocationsBefore = ax::bench::allocationCount();
    for (auto _ : state)
        pass();
    state.counters["allocations_per_pass"] = benchmark::Counter(
        double(ax::bench::allocationCount() - allocationsBefore) / double(state.iterations()));
    benchmark::DoNotOptimize(work);
}
BENCHMARK(schedulerPass)->Unit(benchmark::kMicrosecond);

}
