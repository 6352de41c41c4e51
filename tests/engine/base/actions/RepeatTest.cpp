/*
 * Checks counted and endless repetition through the log that a recording inner action writes on
 * start, progress and stop. A counted repeat lasts the inner length times the count and replays
 * each boundary it reaches, while the endless one stays on its node and restarts the inner action
 * when a loop is over. Zero-length inner actions are the special case: the counted repeat runs
 * them all in one frame, the endless one runs them once.
 */
#include <gtest/gtest.h>

#include "base/actions/CallFunc.h"
#include "base/actions/Repeat.h"
#include "base/actions/RepeatForever.h"
#include "base/actions/Sequence.h"
#include "support/ActionFrames.h"
#include "support/LogCapture.h"

namespace {

using ax::Repeat;
using ax::RepeatForever;
using ax::test::ActionFrames;
using ax::test::EventLog;
using ax::test::RecordingAction;

TEST(Repeat, RunsTheInnerActionTimesWithARestartBetweenRuns)
{
    ActionFrames harness;
    Repeat* repeat = Repeat::create(RecordingAction::create(0.5f, "a", harness.log), 3);
    EXPECT_FLOAT_EQ(repeat->getDuration(), 1.5f);
    harness.run(repeat);
    harness.frames({0.0f, 0.5f, 0.5f, 0.5f});
    // A frame that ends a run also starts the next one at 0. After the third run the log holds one
    // more start without progress and two stops, so count the progress lines, not the starts, to
    // see how often the action ran.
    EXPECT_EQ(harness.log, (EventLog{"a start", "a 0", "a 1", "a stop", "a start", "a 0", "a 1", "a stop",
                                     "a start", "a 0", "a 1", "a stop", "a start", "a stop", "a stop"}));
    EXPECT_EQ(harness.manager.countTargetActions(harness.node), 0u);
}

TEST(Repeat, FrameCrossingABoundaryCompletesTheRunThenContinuesTheNextAtItsOwnPace)
{
    ActionFrames harness;
    harness.run(Repeat::create(RecordingAction::create(0.5f, "a", harness.log), 3));
    harness.frames({0.0f, 0.25f});
    harness.log.clear();

    // 0.75 s in: the first run ends and the second stands half way.
    harness.frames({0.5f});
    // The first run used up 0.5 s, and the remaining 0.25 s is half of the second run.
    EXPECT_EQ(harness.log, (EventLog{"a 1", "a stop", "a start", "a 0.5"}));
    harness.log.clear();
    harness.frames({0.125f});
    // At 0.875 s the second run has had 0.375 of its 0.5 s, which is 0.75.
    EXPECT_EQ(harness.log, (EventLog{"a 0.75"}));
}

TEST(Repeat, ZeroLengthInnerActionRunsAllItsTimesInTheFirstFrame)
{
    ActionFrames harness;
    int calls = 0;
    harness.run(Repeat::create(ax::CallFunc::create([&] { ++calls; }), 4));
    harness.frames({0.016f});
    EXPECT_EQ(calls, 4);
    EXPECT_EQ(harness.manager.countTargetActions(harness.node), 0u);
    // A second frame shows that the finished repeat is not called again.
    harness.frames({0.016f});
    EXPECT_EQ(calls, 4);
}

TEST(Repeat, ReverseAndCloneKeepTheCount)
{
    ActionFrames harness;
    Repeat* repeat = Repeat::create(RecordingAction::create(0.5f, "a", harness.log), 2);
    // Two runs of 0.5 s make 1.0 s; a lost count would show up in this length.
    EXPECT_FLOAT_EQ(repeat->reverse()->getDuration(), 1.0f);
    EXPECT_FLOAT_EQ(repeat->clone()->getDuration(), 1.0f);
    EXPECT_EQ(Repeat::create(nullptr, 2), nullptr);
}

TEST(RepeatForever, LongStepRestartsOnceAndFoldsTheOvershootIntoTheNextLoop)
{
    ActionFrames harness;
    harness.run(RepeatForever::create(RecordingAction::create(1.0f, "a", harness.log)));
    harness.frames({0.0f});
    harness.log.clear();

    harness.frames({2.5f});
    // The step overshoots the 1 s loop by 1.5 s. One whole loop in that is skipped without being
    // replayed, and the remaining 0.5 s becomes the progress of the restarted loop. The restart
    // logs no stop.
    EXPECT_EQ(harness.log, (EventLog{"a 1", "a start", "a 0", "a 0.5"}));
    harness.log.clear();
    harness.frames({0.25f});
    EXPECT_EQ(harness.log, (EventLog{"a 0.75"}));
    EXPECT_EQ(harness.manager.countTargetActions(harness.node), 1u);
}

TEST(RepeatForever, ZeroLengthInnerActionRunsOnceAndIsNeverRestarted)
{
    ActionFrames harness;
    int calls = 0;
    harness.run(RepeatForever::create(
        ax::Sequence::createWithTwoActions(ax::CallFunc::create([&] { ++calls; }), ax::CallFunc::create([] {}))));
    harness.frames({0.1f, 0.1f, 0.1f});
    EXPECT_EQ(calls, 1);
    // The repeat never counts as done, so it still occupies the node although it no longer calls
    // anything.
    EXPECT_EQ(harness.manager.countTargetActions(harness.node), 1u);
}

TEST(RepeatForever, NullActionIsLoggedAndGivesNull)
{
    ax::test::LogCapture capture;
    EXPECT_EQ(RepeatForever::create(nullptr), nullptr);
    EXPECT_TRUE(capture.contains("RepeatForever::initWithAction error:action is nullptr!"));
}

}
