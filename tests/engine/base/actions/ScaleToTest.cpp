/*
 * Checks scaling to a fixed size and by a factor, comparing all three axes after each step. The
 * absolute form blends each axis from its own start, whereas the relative form multiplies the
 * start by its factors and can therefore be reversed.
 */
#include <gtest/gtest.h>

#include "base/Node.h"
#include "base/actions/ScaleBy.h"
#include "base/actions/ScaleTo.h"
#include "support/ActionFrames.h"

namespace {

using ax::ScaleBy;
using ax::ScaleTo;
using ax::test::ActionFrames;

void expectScale(const ax::Node* node, float x, float y, float z)
{
    EXPECT_FLOAT_EQ(node->getScaleX(), x);
    EXPECT_FLOAT_EQ(node->getScaleY(), y);
    EXPECT_FLOAT_EQ(node->getScaleZ(), z);
}

TEST(ScaleTo, ReachesTheScaleInAllThreeAxes)
{
    ActionFrames harness;
    harness.node->setScaleXY(1.0f, 3.0f);
    harness.run(ScaleTo::create(1.0f, 2.0f));
    harness.frames({0.0f, 0.5f});
    // Half way to 2, x and z have risen from 1 to 1.5 while y has come down from 3 to 2.5.
    expectScale(harness.node, 1.5f, 2.5f, 1.5f);
    harness.frames({0.5f});
    expectScale(harness.node, 2.0f, 2.0f, 2.0f);
    EXPECT_EQ(ScaleTo::create(1.0f, 2.0f)->reverse(), nullptr);
}

TEST(ScaleBy, ScaleByTwoThenItsReverseReturnsToTheStart)
{
    ActionFrames harness;
    harness.node->setScale(1.5f);
    ScaleBy* scale = ScaleBy::create(1.0f, 2.0f);
    harness.run(scale);
    harness.frames({0.0f, 1.0f});
    // 1.5 times 2 gives 3, and the reverse multiplies by one half to reach 1.5 again.
    expectScale(harness.node, 3.0f, 3.0f, 3.0f);
    harness.run(scale->reverse());
    harness.frames({0.0f, 1.0f});
    expectScale(harness.node, 1.5f, 1.5f, 1.5f);
}

TEST(ScaleBy, PerAxisFactorsAndClone)
{
    ActionFrames harness;
    harness.run(ScaleBy::create(1.0f, 2.0f, 3.0f, 4.0f)->clone());
    harness.frames({0.0f, 1.0f});
    expectScale(harness.node, 2.0f, 3.0f, 4.0f);
}

}
