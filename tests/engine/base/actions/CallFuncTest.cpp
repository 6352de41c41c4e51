/*
 * Checks that callback actions call their function once per run, inside an update and not when
 * they are added. Copies made by clone or reverse carry the same function, and an empty function
 * still lets the action finish. The last case lets a callback remove its own node, so it also
 * covers who owns the node during a step.
 */
#include <gtest/gtest.h>

#include "base/actions/CallFunc.h"
#include "base/actions/CallFuncN.h"
#include "base/Director.h"
#include "base/actions/FadeOut.h"
#include "base/Node.h"
#include "base/actions/Sequence.h"
#include "support/ActionFrames.h"

namespace {

using ax::CallFunc;
using ax::CallFuncN;
using ax::test::ActionFrames;
using ax::test::TrackedNode;

TEST(CallFunc, RunAloneCallsItsFunctionExactlyOnceAndAgainWhenRestarted)
{
    ActionFrames harness;
    int calls = 0;
    CallFunc* call = CallFunc::create([&] { ++calls; });
    // The manager drops its reference when the action finishes, so the test needs its own to run
    // the same object again.
    call->retain();
    harness.run(call);
    EXPECT_EQ(calls, 0);
    // The second frame shows that a finished action is not called again.
    harness.frames({0.016f, 0.016f});
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(harness.manager.countTargetActions(harness.node), 0u);

    harness.run(call);
    harness.frames({0.016f});
    EXPECT_EQ(calls, 2);
    call->release();
}

TEST(CallFunc, ReverseIsADistinctCopyCallingTheSameFunction)
{
    ActionFrames harness;
    int calls = 0;
    CallFunc* call = CallFunc::create([&] { ++calls; });
    CallFunc* reversed = call->reverse();
    ASSERT_NE(reversed, nullptr);
    EXPECT_NE(reversed, call);
    harness.run(reversed);
    harness.frames({0.016f});
    EXPECT_EQ(calls, 1);
}

TEST(CallFunc, EmptyFunctionsStillComplete)
{
    ActionFrames harness;
    harness.run(CallFunc::create(nullptr));
    harness.run(CallFuncN::create(nullptr));
    harness.frames({0.016f});
    EXPECT_EQ(harness.manager.countTargetActions(harness.node), 0u);
}

TEST(CallFuncN, ReceivesTheNodeItRunsOn)
{
    ActionFrames harness;
    ax::Node* seen = nullptr;
    harness.run(CallFuncN::create([&](ax::Node* node) { seen = node; })->clone());
    harness.frames({0.016f});
    EXPECT_EQ(seen, harness.node);
}

TEST(CallFuncN, SequenceEndingInItsNodesRemovalFreesTheNodeOnlyAfterTheStep)
{
    ActionFrames harness;
    // The node's own manager: its cleanup on removal stops its actions there.
    ax::ActionManager* manager = ax::Director::getInstance()->getActionManager();
    bool freed = false;
    auto* node = new TrackedNode(freed);
    harness.node->addChild(node);
    node->release();
    int calls = 0;
    uint8_t opacityAtRemoval = 255;
    CallFuncN* removal = CallFuncN::create([&](ax::Node* self) {
        ++calls;
        EXPECT_EQ(self, node);
        opacityAtRemoval = self->getOpacity();
        // The parent held the node since the release above, so this removal drops that reference.
        // The node must still outlive the callback, because the manager is in the middle of
        // stepping it.
        self->removeFromParent();
        EXPECT_FALSE(freed);
    });
    manager->addAction(ax::Sequence::createWithTwoActions(ax::FadeOut::create(0.5f), removal), node, false);
    harness.drainPool();

    manager->update(0.0f);
    manager->update(0.25f);
    EXPECT_EQ(calls, 0);
    // Completes the fade and runs the callback in one update, which is why the callback already
    // sees opacity 0.
    manager->update(0.25f);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(opacityAtRemoval, 0);
    EXPECT_TRUE(freed);
    EXPECT_EQ(harness.node->getChildrenCount(), 0u);
    EXPECT_EQ(manager->countAllActions(), 0u);
}

}
