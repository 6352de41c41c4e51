/*
 * Checks linear interpolation and the smoothed approach of a value to a target with small worked
 * numbers.
 */
#include <gtest/gtest.h>

#include "base/math/MathUtil.h"

TEST(MathUtil, LerpIsNotClamped)
{
    struct Case {
        float a, b, t, expected;
    };
    const Case cases[] = {
        {10, 20, 0, 10},
        {10, 20, 1, 20},
        {10, 20, 0.25f, 12.5f},
        {10, 20, 2, 30},
        {10, 20, -1, 0},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(ax::lerp(c.a, c.b, c.t), c.expected) << c.t;
}

TEST(MathUtil, SmoothApproachMovesTowardTheTargetOnlyForPositiveTime)
{
    float value = 0;
    // The expected step is 10 · 1 / (1 + 3) = 2.5.
    ax::smoothApproach(&value, 10, 1, 3);
    EXPECT_FLOAT_EQ(value, 2.5f);
    ax::smoothApproach(&value, 10, 0, 3);
    EXPECT_FLOAT_EQ(value, 2.5f);
    ax::smoothApproach(&value, 10, -1, 3);
    EXPECT_FLOAT_EQ(value, 2.5f);
    // With no smoothing the fraction is 1 / (1 + 0) = 1, so the value lands on the target.
    ax::smoothApproach(&value, 10, 1, 0);
    EXPECT_FLOAT_EQ(value, 10);
}
