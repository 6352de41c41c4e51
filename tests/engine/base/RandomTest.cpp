/*
 * Checks two separate random sources. The first, ax::srand and ax::rand, is a seeded 15 bit
 * generator whose sequence must repeat exactly, even when threads share it. The second,
 * ax::random, draws from a shared Mersenne Twister and maps its output to a range.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>

#include "base/Configuration.h"
#include "base/Random.h"

TEST(Random, SeededSequenceRepeatsTheClassicFifteenBitGenerator)
{
    ax::srand(1);
    // These are the values the C runtime on Windows draws after srand(1). Seeding again restarts
    // the sequence at 41.
    const std::vector<int> expected{41, 18467, 6334, 26500, 19169, 15724, 11478, 29358};
    std::vector<int> drawn;
    for (size_t i = 0; i < expected.size(); ++i)
        drawn.push_back(ax::rand());
    EXPECT_EQ(drawn, expected);

    ax::srand(1);
    EXPECT_EQ(ax::rand(), 41);
}

TEST(Random, DrawsCoverZeroToRandMax)
{
    ax::srand(12345);
    int lowest = ax::randMax;
    int highest = 0;
    // About a million draws for 32768 values is 32 for each on average, and the fixed seed makes
    // the outcome the same in every run.
    for (int i = 0; i < 1 << 20; ++i) {
        const int value = ax::rand();
        ASSERT_GE(value, 0);
        ASSERT_LE(value, ax::randMax);
        lowest = std::min(lowest, value);
        highest = std::max(highest, value);
    }
    EXPECT_EQ(lowest, 0);
    EXPECT_EQ(highest, 32767);
}

// How the threads interleave is open, so both results are merged and sorted before comparing. A
// step taken twice or lost would show up as a differing value.
TEST(Random, ConcurrentDrawsTakeEachStepOfTheSequenceOnce)
{
    constexpr int kPerThread = 20000;
    ax::srand(7);
    std::vector<int> sequential;
    for (int i = 0; i < 2 * kPerThread; ++i)
        sequential.push_back(ax::rand());

    ax::srand(7);
    std::vector<int> first;
    std::vector<int> second;
    auto draw = [](std::vector<int>& into) {
        for (int i = 0; i < kPerThread; ++i)
            into.push_back(ax::rand());
    };
    std::thread a(draw, std::ref(first));
    std::thread b(draw, std::ref(second));
    a.join();
    b.join();
    first.insert(first.end(), second.begin(), second.end());
    std::sort(first.begin(), first.end());
    std::sort(sequential.begin(), sequential.end());
    EXPECT_EQ(first, sequential);
}

TEST(Random, EngineDrawsStayInTheirRangesAndReachBothEnds)
{
    bool sawLow = false;
    bool sawHigh = false;
    for (int i = 0; i < 2000; ++i) {
        int value = ax::random(-2, 2);
        ASSERT_GE(value, -2);
        ASSERT_LE(value, 2);
        sawLow = sawLow || value == -2;
        sawHigh = sawHigh || value == 2;
        // The float range leaves out its upper end, whereas the integer range includes both.
        float f = ax::random(1.5f, 2.5f);
        ASSERT_GE(f, 1.5f);
        ASSERT_LT(f, 2.5f);
    }
    EXPECT_TRUE(sawLow && sawHigh);
    EXPECT_EQ(ax::random(7, 7), 7);
    EXPECT_EQ(ax::random(3.0f, 3.0f), 3.0f);
    // Bounds in reverse order still give a value between them.
    int reversed = ax::random(5, 1);
    EXPECT_TRUE(reversed >= 1 && reversed <= 5);
    // This range holds 2^32 values, one more than 32 bits can count. Any int is a valid result, so
    // the call only has to return.
    int wide = ax::random(INT32_MIN, INT32_MAX);
    (void)wide;
}

TEST(Random, EngineDrawsAreTheDocumentedFunctionsOfTheMersenneOutput)
{
    // A copy of the engine runs ahead without moving the shared one, so it predicts the output the
    // next draw uses.
    std::mt19937 copy = ax::getRandomEngine();
    uint32_t next = copy();
    // The upper 24 bits fit a float exactly, and the largest result, 1 - 2^-24, stays below 1.
    EXPECT_FLOAT_EQ(ax::random(0.0f, 1.0f), float(next >> 8) * 0x1p-24f);
    uint32_t draw = copy();
    // Scales the 32 bit output to 0 to 9 through the upper half of a 64 bit product: 2^31 * 10 >>
    // 32 is 5, and the largest output gives 9.
    EXPECT_EQ(ax::random(0, 9), int((uint64_t(draw) * 10u) >> 32));
}
