/*
 * Checks the actions that call a function, run through the ActionFrames harness. Running an action
 * does not call its function yet; the call comes when frames are stepped, after which the action
 * is finished and the manager no longer counts it.
 */
#include <gtest/gtest.h>

#include "base/CallFunc.h"
#include "base/CallFuncN.h"
#include "base/Node.h"
#include "support/ActionFrames.h"

namespace {

using ax::CallFunc;
using ax::CallFuncN;
using ax::test::ActionFrames;

TEST(CallFunc, RunAloneCallsItsFunctionExactlyOnceAndAgainWhenRestarted)
{
    ActionFrames harness;
    int calls = 0;
    CallFunc* call = CallFunc::create([&] { ++calls; });
    // The test's own reference keeps the action alive after the manager has finished with it, so
    // the same object can be run a second time.
    call->retain();
    harness.run(call);
    EXPECT_EQ(calls, 0);
    // The second frame would show a repeated call.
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
    // Running the clone rather than the original shows that cloning carries the function over.
    harness.run(CallFuncN::create([&](ax::Node* node) { seen = node; })->clone());
    harness.frames({0.016f});
    EXPECT_EQ(seen, harness.node);
}

}
