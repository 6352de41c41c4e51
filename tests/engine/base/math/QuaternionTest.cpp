/*
 * Checks that normalising a quaternion changes only those with a usable length other than one, and
 * that the default is the identity.
 */
#include <gtest/gtest.h>

#include "base/math/Quaternion.h"

TEST(Quaternion, NormalizeDividesByTheLengthUnlessUnitOrTooShort)
{
    struct Case {
        ax::Quaternion input;
        ax::Quaternion expected;
    };
    // (1, 1, 1, 1) has length 2, so each component halves. Zero and 1e-7 are too short to divide
    // by.
    const Case cases[] = {
        {{0, 0, 0, 2}, {0, 0, 0, 1}},
        {{1, 1, 1, 1}, {0.5f, 0.5f, 0.5f, 0.5f}},
        {{0, 0, 0, 0}, {0, 0, 0, 0}},
        {{1e-7f, 0, 0, 0}, {1e-7f, 0, 0, 0}},
        {{0, 1, 0, 0}, {0, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        ax::Quaternion q = c.input;
        q.normalize();
        EXPECT_FLOAT_EQ(q.x, c.expected.x);
        EXPECT_FLOAT_EQ(q.y, c.expected.y);
        EXPECT_FLOAT_EQ(q.z, c.expected.z);
        EXPECT_FLOAT_EQ(q.w, c.expected.w);
    }
    EXPECT_EQ(ax::Quaternion(), ax::Quaternion::IDENTITY);
}
