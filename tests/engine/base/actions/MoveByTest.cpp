/*
 * Checks relative and absolute moves by stepping a node and comparing its position in x, y and z.
 * A relative move adds its progress to wherever the node is, so it combines with other moves and
 * with direct sets. An absolute move takes its start from the node when it runs and heads for a
 * fixed point.
 */
#include <gtest/gtest.h>

#include "base/actions/MoveBy.h"
#include "base/actions/MoveTo.h"
#include "base/Node.h"
#include "support/ActionFrames.h"

namespace {

using ax::MoveBy;
using ax::MoveTo;
using ax::Vec3;
using ax::test::ActionFrames;

void expectAt(const ax::Node* node, Vec3 expected)
{
    const Vec3 position = node->getPosition3D();
    EXPECT_FLOAT_EQ(position.x, expected.x);
    EXPECT_FLOAT_EQ(position.y, expected.y);
    EXPECT_FLOAT_EQ(position.z, expected.z);
}

TEST(MoveBy, TwoMovesOnOneNodeAddTheirOffsets)
{
    ActionFrames harness;
    harness.node->setPosition3D({10.0f, 20.0f, 0.0f});
    harness.run(MoveBy::create(1.0f, {100.0f, 0.0f}));
    harness.run(MoveBy::create(1.0f, {0.0f, 50.0f}));

    // Half way, the node has 10 + 50 and 20 + 25, which shows that neither move overwrites the
    // other's share.
    harness.frames({0.0f, 0.5f});
    expectAt(harness.node, {60.0f, 45.0f, 0.0f});
    harness.frames({0.5f});
    expectAt(harness.node, {110.0f, 70.0f, 0.0f});
    EXPECT_EQ(harness.manager.countAllActions(), 0u);
}

TEST(MoveBy, DirectSetWhileMovingIsKept)
{
    ActionFrames harness;
    harness.run(MoveBy::create(1.0f, {100.0f, 0.0f}));
    harness.frames({0.0f, 0.5f});
    // The move has brought x to 50 by now, so only y really changes. It must still be 30 at the
    // end; a move that wrote start plus offset would put it back to 0.
    harness.node->setPosition3D({50.0f, 30.0f, 0.0f});
    harness.frames({0.5f});
    expectAt(harness.node, {100.0f, 30.0f, 0.0f});
}

TEST(MoveBy, ReverseNegatesAllThreeComponentsAndCloneKeepsTheOffset)
{
    ActionFrames harness;
    MoveBy* move = MoveBy::create(1.0f, {30.0f, -20.0f});
    harness.run(move->reverse());
    harness.frames({0.0f, 1.0f});
    expectAt(harness.node, {-30.0f, 20.0f, 0.0f});
    // The node stands at -30, 20 after the reverse, so the clone's unchanged offset of 30, -20
    // brings it back to zero.
    harness.run(move->clone());
    harness.frames({0.0f, 1.0f});
    expectAt(harness.node, {0.0f, 0.0f, 0.0f});
}

TEST(MoveTo, EndsAtItsDestinationWithZMovedToZero)
{
    ActionFrames harness;
    harness.node->setPosition3D({0.0f, 0.0f, 5.0f});
    harness.run(MoveTo::create(1.0f, {10.0f, 10.0f}));
    harness.frames({0.0f, 0.5f});
    // The destination is given without z, which counts as 0, so z falls from 5 to 2.5 half way.
    expectAt(harness.node, {5.0f, 5.0f, 2.5f});
    harness.frames({0.5f});
    expectAt(harness.node, {10.0f, 10.0f, 0.0f});
    // An absolute move has no reverse, so callers have to expect null here.
    EXPECT_EQ(MoveTo::create(1.0f, {1.0f, 1.0f})->reverse(), nullptr);
}

TEST(MoveTo, CloneStartsFromWhereverTheNodeIsThen)
{
    ActionFrames harness;
    MoveTo* move = MoveTo::create(1.0f, {10.0f, 0.0f});
    harness.node->setPosition3D({-10.0f, 0.0f, 0.0f});
    harness.run(move->clone());
    harness.frames({0.0f, 0.5f});
    // From -10 to 10, half way is 0.
    expectAt(harness.node, {0.0f, 0.0f, 0.0f});
}

}
