#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "base/Random.h"

TEST(Random, SeededSequenceRepeatsTheClassicFifteenBitGenerator)
{
    ax::srand(1);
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
