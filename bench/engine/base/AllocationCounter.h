#pragma once

#include <cstdint>

#include <benchmark/benchmark.h>

namespace ax::bench {

// Number of global operator new calls made by this process so far.
uint64_t allocationCount();

// Runs one frame per benchmark iteration and gives the heap allocations a frame made on average.
template <typename Frame>
double allocationsPerFrame(benchmark::State& state, Frame&& frame)
{
    uint64_t allocations = 0;
    for (auto _ : state) {
        const uint64_t before = allocationCount();
        frame();
        allocations += allocationCount() - before;
    }
    return state.iterations() ? double(allocations) / double(state.iterations()) : 0.0;
}

}
