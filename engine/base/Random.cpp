#include "base/Random.h"

#include <atomic>
#include <utility>

#include "base/Configuration.h"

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

float random(float a, float b)
{
    float unit = float(getRandomEngine()() >> 8) * 0x1p-24f;
    return a + (b - a) * unit;
}

// Multiply-and-shift: the high half of draw × range is the result; draws whose low half falls in the
// uneven remainder are rejected.
int random(int a, int b)
{
    if (a > b)
        std::swap(a, b);
    uint32_t range = uint32_t(int64_t(b) - int64_t(a) + 1);
    std::mt19937& engine = getRandomEngine();
    if (range == 0)
        return int(engine());
    uint64_t product = uint64_t(engine()) * range;
    if (uint32_t(product) < range) {
        uint32_t threshold = (0u - range) % range;
        while (uint32_t(product) < threshold)
            product = uint64_t(engine()) * range;
    }
    return int(int64_t(a) + int64_t(product >> 32));
}

}
