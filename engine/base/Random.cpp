#include "base/Random.h"

#include <atomic>

namespace ax {

namespace {

// The classic linear congruential generator with 15-bit output, so that seeded runs repeat.
constexpr uint32_t kMultiplier = 214013u;
constexpr uint32_t kIncrement = 2531011u;

std::atomic<uint32_t> randomState{1u};

}

int rand()
{
    uint32_t state = randomState.load(std::memory_order_relaxed);
    uint32_t next = 0;
    do {
        next = state * kMultiplier + kIncrement;
    } while (!randomState.compare_exchange_weak(state, next, std::memory_order_relaxed));
    return int((next >> 16) & uint32_t(randMax));
}

void srand(uint32_t seed)
{
    randomState.store(seed, std::memory_order_relaxed);
}

}
