/*
 * Checks that two actions chained in time run one after the other, and that longer lists are built
 * from nested pairs. Recording actions log each start, progress value and stop, so the tests can
 * compare the exact order, above all in frames that cross from the first part to the second.
 * Instant calls are counted to prove that they run once, even when the whole chain has no length.
 * Reversing, cloning and restarting are checked on the same pairs.
 */
#include <gtest/gtest.h>

#include "base/actions/CallFunc.h"
#include "base/actions/DelayTime.h"
#include "base/actions/ExtraAction.h"
#include "base/actions/Sequence.h"
#include "support/ActionFrames.h"
#include "support/LogCapture.h"

namespace {

using ax::FiniteTimeAction;
using ax::Sequence;
using ax::test::ActionFrames;
using ax::test::EventLog;
using ax::test::RecordingAction;

TEST(Sequence, CreateNestsLongerChainsToTheLeft)
{
    ActionFrames harness;
    auto make = [&](const char* name) { return RecordingAction::create(1.0f, name, harness.log); };
    FiniteTimeAction* a = make("a");
    FiniteTimeAction* b = make("b");
    FiniteTimeAction* c = make("c");
    FiniteTimeAction* d = make("d");

    // The pairs nest as ((a, b), c), d: the last action is always the second part, and everything
    // before it sits in the first. The lengths add up to 4 s.
    Sequence* sequence = Sequence::create({a, b, c, d});
    ASSERT_NE(sequence, nullptr);
    EXPECT_FLOAT_EQ(sequence->getDuration(), 4.0f);
    EXPECT_EQ(sequence->getAction(1), d);
    auto* abc = dynamic_cast<Sequence*>(sequence->getAction(0));
    ASSERT_NE(abc, nullptr);
    EXPECT_EQ(abc->getAction(1), c);
    auto* ab = dynamic_cast<Sequence*>(abc->getAction(0));
    ASSERT_NE(ab, nullptr);
    EXPECT_EQ(ab->getAction(0), a);
    EXPECT_EQ(ab->getAction(1), b);

    Sequence* single = Sequence::create({a});
    ASSERT_NE(single, nullptr);
    // A sequence needs two parts, so a lone action gets a filler as its second one. An empty list
    // gives null instead.
    EXPECT_NE(dynamic_cast<ax::ExtraAction*>(single->getAction(1)), nullptr);
    EXPECT_EQ(Sequence::create({}), nullptr);
}

TEST(Sequence, MissingPartIsLoggedAndGivesNull)
{
    ActionFrames harness;
    ax::test::LogCapture capture;
    EXPECT_EQ(Sequence::createWithTwoActions(RecordingAction::create(1.0f, "a", harness.log), nullptr), nullptr);
    EXPECT_TRUE(capture.contains("Sequence::initWithTwoActions error: action is nullptr!!"));
}

TEST(Sequence, PartsRunInTurnAndTheFirstEndsAtOneBeforeTheSecondStarts)
{
    ActionFrames harness;
    harness.run(Sequence::createWithTwoActions(RecordingAction::create(1.0f, "a", harness.log),
                                               RecordingAction::create(1.0f, "b", harness.log)));
    // The running times are 0, 0.5, 1.5 and 2 s. The third frame crosses the split at 1 s, so a is
    // brought to 1 and stopped before b starts, and b goes straight to 0.5 without a 0 entry.
    harness.frames({0.0f, 0.5f, 1.0f, 0.5f});
    EXPECT_EQ(harness.log,
              (EventLog{"a start", "a 0", "a 0.5", "a 1", "a stop", "b start", "b 0.5", "b 1", "b stop"}));
}

TEST(Sequence, FrameJumpingPastTheSplitPointCompletesTheFirstPartFirst)
{
    ActionFrames harness;
    harness.run(Sequence::createWithTwoActions(RecordingAction::create(1.0f, "a", harness.log),
                                               RecordingAction::create(1.0f, "b", harness.log)));
    harness.frames({0.0f, 1.5f});
    // At 1.5 of 2 s the whole is at 0.75; past the split at 0.5, the rest of 0.25 is half of b's
    // share. Without the forced step to 1, a would be left at 0.
    EXPECT_EQ(harness.log, (EventLog{"a start", "a 0", "a 1", "a stop", "b start", "b 0.5"}));
}

TEST(Sequence, CallAfterADelayRunsOnceInTheFrameTheDelayEnds)
{
    ActionFrames harness;
    int calls = 0;
    harness.run(Sequence::createWithTwoActions(ax::DelayTime::create(1.0f), ax::CallFunc::create([&] { ++calls; })));

    harness.frames({0.0f, 0.6f});
    EXPECT_EQ(calls, 0);
    // 0.6 and 0.4 s reach the delay's end exactly, and the call must not wait for another frame.
    harness.frames({0.4f});
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(harness.manager.countTargetActions(harness.node), 0u);
    harness.frames({0.1f});
    EXPECT_EQ(calls, 1);
}

TEST(Sequence, CallBeforeADelayRunsInTheFirstFrame)
{
    ActionFrames harness;
    int calls = 0;
    harness.run(Sequence::createWithTwoActions(ax::CallFunc::create([&] { ++calls; }), ax::DelayTime::create(1.0f)));
    harness.frames({0.016f});
    EXPECT_EQ(calls, 1);
    // These two frames alone exceed the 1 s delay, so the sequence finishes without repeating the
    // call.
    harness.frames({0.5f, 0.6f});
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(harness.manager.countTargetActions(harness.node), 0u);
}

TEST(Sequence, TwoCallsInAZeroLengthSequenceBothRunInTheFirstFrame)
{
    ActionFrames harness;
    // Three calls make a nested sequence, so the inner one has to run both its calls within the
    // same frame too. The second frame below would reveal a repeated call.
    harness.run(Sequence::create({ax::CallFunc::create([&] { harness.log.push_back("first"); }),
                                  ax::CallFunc::create([&] { harness.log.push_back("second"); }),
                                  ax::CallFunc::create([&] { harness.log.push_back("third"); })}));
    harness.frames({0.016f, 0.016f});
    EXPECT_EQ(harness.log, (EventLog{"first", "second", "third"}));
    EXPECT_EQ(harness.manager.countTargetActions(harness.node), 0u);
}

TEST(Sequence, ReverseRunsTheReversedPartsInOppositeOrderAndCloneCopiesBoth)
{
    ActionFrames harness;
    Sequence* sequence = Sequence::createWithTwoActions(RecordingAction::create(1.0f, "a", harness.log),
                                                        RecordingAction::create(2.0f, "b", harness.log));
    harness.run(sequence->reverse());
    harness.run(sequence->clone());
    // A single 3 s step takes both sequences from start to end. The reversed one was run first, so
    // it finishes completely before the clone moves on; in each, the second part starts and ends
    // within this frame and logs no 0.
    harness.frames({0.0f, 3.0f});
    EXPECT_EQ(harness.log, (EventLog{"b reversed start", "b reversed 0", "a start", "a 0", "b reversed 1",
                                     "b reversed stop", "a reversed start", "a reversed 1", "a reversed stop",
                                     "a 1", "a stop", "b start", "b 1", "b stop"}));
}

TEST(Sequence, RestartedAfterItFinishedRunsItsPartsAgain)
{
    ActionFrames harness;
    int calls = 0;
    Sequence* sequence =
        Sequence::createWithTwoActions(ax::DelayTime::create(0.5f), ax::CallFunc::create([&] { ++calls; }));
    // The test's own reference keeps the sequence alive between the two runs, once the manager has
    // let go of the finished action.
    sequence->retain();
    harness.run(sequence);
    harness.frames({0.0f, 0.5f});
    harness.run(sequence);
    harness.frames({0.0f, 0.5f});
    // The second call proves that a restart forgets which part had been running at the end of the
    // first run.
    EXPECT_EQ(calls, 2);
    sequence->release();
}

}
