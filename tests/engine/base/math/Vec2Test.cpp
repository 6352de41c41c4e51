/*
 * Checks 2D and 3D vector basics: normalising, length, dot and cross products, rotation about a
 * pivot and line intersection. The expected values are small enough to work out by hand. Vectors
 * too short to normalise must stay as they are, and lines without a single crossing must leave the
 * output alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "base/math/Vec2.h"
#include "base/math/Vec3.h"

TEST(Vec2, NormalizingScalesToUnitLengthUnlessAlreadyUnitOrTooShort)
{
    struct Case {
        ax::Vec2 input;
        ax::Vec2 expected;
    };
    // The square of 1e-38 is too small for a float and becomes 0, so that vector has to be treated
    // like the zero vector and not divided by its length.
    const Case cases[] = {
        {{3, 4}, {0.6f, 0.8f}},
        {{0, 0}, {0, 0}},
        {{1e-38f, 0}, {1e-38f, 0}},
        {{0, -2}, {0, -1}},
        {{1, 0}, {1, 0}},
    };
    for (const Case& c : cases) {
        const ax::Vec2 copy = c.input.getNormalized();
        EXPECT_FLOAT_EQ(copy.x, c.expected.x) << c.input.x << "," << c.input.y;
        EXPECT_FLOAT_EQ(copy.y, c.expected.y) << c.input.x << "," << c.input.y;
        ax::Vec2 inPlace = c.input;
        inPlace.normalize();
        EXPECT_EQ(inPlace, copy);
    }
}

TEST(Vec2, LengthAndDotProduct)
{
    EXPECT_FLOAT_EQ(ax::Vec2(3, 4).length(), 5);
    EXPECT_FLOAT_EQ(ax::Vec2(1, 2).dot({3, -4}), -5);
}

TEST(Vec2, RotatingByAngleTurnsCounterClockwiseAboutThePivot)
{
    // The offset from the pivot is (2, 0). A quarter turn makes it (0, 2), and adding the pivot
    // gives (1, 3).
    const ax::Vec2 rotated = ax::Vec2(3, 1).rotateByAngle({1, 1}, std::numbers::pi_v<float> / 2);
    EXPECT_NEAR(rotated.x, 1, 1e-6f);
    EXPECT_NEAR(rotated.y, 3, 1e-6f);
    EXPECT_EQ(ax::Vec2(5, 6).rotateByAngle({5, 6}, 1.0f), ax::Vec2(5, 6));
}

TEST(Vec2, LineIntersectionGivesTheParametersAlongBothLines)
{
    float s = -1, t = -1;
    ASSERT_TRUE(ax::Vec2::isLineIntersect({0, 0}, {2, 2}, {0, 2}, {2, 0}, &s, &t));
    EXPECT_FLOAT_EQ(s, 0.5f);
    EXPECT_FLOAT_EQ(t, 0.5f);

    // Lines meet beyond the segments: parameters outside [0, 1] and still true.
    ASSERT_TRUE(ax::Vec2::isLineIntersect({0, 0}, {1, 0}, {3, -1}, {3, 1}, &s, &t));
    // The first line reaches x = 3 after three times its own length; the second crosses y = 0
    // halfway.
    EXPECT_FLOAT_EQ(s, 3);
    EXPECT_FLOAT_EQ(t, 0.5f);
    EXPECT_TRUE(ax::Vec2::isLineIntersect({0, 0}, {1, 0}, {3, -1}, {3, 1}));
}

TEST(Vec2, LineIntersectionIsFalseForParallelCollinearOrDegenerateSegments)
{
    struct Case {
        ax::Vec2 a, b, c, d;
    };
    // In order: parallel lines, two pieces of the same line, a first segment of no length and a
    // second one of no length.
    const Case cases[] = {
        {{0, 0}, {1, 1}, {0, 1}, {1, 2}},
        {{0, 0}, {1, 1}, {2, 2}, {3, 3}},
        {{1, 1}, {1, 1}, {0, 1}, {1, 0}},
        {{0, 0}, {1, 1}, {0, 1}, {0, 1}},
    };
    for (const Case& c : cases) {
        // The 42 shows whether a failed call writes to s. The null in place of t checks that one
        // output can be left out.
        float s = 42;
        EXPECT_FALSE(ax::Vec2::isLineIntersect(c.a, c.b, c.c, c.d, &s, nullptr));
        EXPECT_EQ(s, 42);
    }
}

TEST(Vec3, CrossSubtractAndNormalize)
{
    ax::Vec3 result;
    ax::Vec3::cross({1, 0, 0}, {0, 1, 0}, &result);
    EXPECT_EQ(result, ax::Vec3(0, 0, 1));
    ax::Vec3 p(2, 3, 4);
    // p is both operand and destination, so all three components, -3, 6 and -3, must be computed
    // before one is stored.
    ax::Vec3::cross(p, {5, 6, 7}, &p);
    EXPECT_EQ(p, ax::Vec3(3 * 7 - 4 * 6, 4 * 5 - 2 * 7, 2 * 6 - 3 * 5));

    ax::Vec3::subtract({5, 6, 7}, {1, 2, 3}, &result);
    EXPECT_EQ(result, ax::Vec3(4, 4, 4));
    EXPECT_FLOAT_EQ(ax::Vec3(1, 2, 3).dot({4, 5, 6}), 32);

    ax::Vec3 v(0, 3, 4);
    v.normalize();
    EXPECT_FLOAT_EQ(v.y, 0.6f);
    EXPECT_FLOAT_EQ(v.z, 0.8f);
    ax::Vec3 tiny(1e-38f, 0, 0);
    tiny.normalize();
    EXPECT_EQ(tiny, ax::Vec3(1e-38f, 0, 0));
}
