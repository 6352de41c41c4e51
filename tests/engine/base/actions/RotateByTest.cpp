/*
 * Turns a node by a relative angle and checks its two skew angles, which together make up its
 * rotation. Both angles get the full turn whether or not they start equal.
 */
#include <gtest/gtest.h>

#include "base/Node.h"
#include "base/actions/RotateBy.h"
#include "support/ActionFrames.h"

namespace {

using ax::RotateBy;
using ax::test::ActionFrames;

TEST(RotateBy, SkewedNodeTurnsBothAnglesSeparately)
{
    ActionFrames harness;
    harness.node->setRotationSkewX(10.0f);
    harness.node->setRotationSkewY(20.0f);
    harness.run(RotateBy::create(1.0f, 90.0f));
    harness.frames({0.0f, 1.0f});
    EXPECT_FLOAT_EQ(harness.node->getRotationSkewX(), 100.0f);
    EXPECT_FLOAT_EQ(harness.node->getRotationSkewY(), 110.0f);
}

TEST(RotateBy, UnskewedNodeGetsThePlainRotation)
{
    ActionFrames harness;
    harness.node->setRotation(30.0f);
    // Half of a 2 s turn by 90 degrees is 45, and 30 + 45 gives 75 in both angles.
    harness.run(RotateBy::create(2.0f, 90.0f));
    harness.frames({0.0f, 1.0f});
    EXPECT_FLOAT_EQ(harness.node->getRotation(), 75.0f);
    EXPECT_FLOAT_EQ(harness.node->getRotationSkewY(), 75.0f);
}

TEST(RotateBy, ReverseTurnsBack)
{
    ActionFrames harness;
    RotateBy* rotate = RotateBy::create(1.0f, 45.0f);
    // The original is never run itself, so clone and reverse have to work from its stored angle
    // alone.
    harness.run(rotate->clone());
    harness.frames({0.0f, 1.0f});
    harness.run(rotate->reverse());
    harness.frames({0.0f, 1.0f});
    EXPECT_FLOAT_EQ(harness.node->getRotation(), 0.0f);
}

}
