/*
 * Checks actions that run side by side, using the log of recording actions. The group lasts as
 * long as its longest member; a shorter one is padded, so it ends on time and then keeps its final
 * state. Longer lists are combined in pairs, and a missing member gives null.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "base/actions/Spawn.h"
#include "support/ActionFrames.h"
#include "support/LogCapture.h"

namespace {

using ax::Spawn;
using ax::test::ActionFrames;
using ax::test::EventLog;
using ax::test::RecordingAction;

TEST(Spawn, ShorterActionIsPaddedAndHoldsItsEndState)
{
    ActionFrames harness;
    Spawn* spawn = Spawn::createWithTwoActions(RecordingAction::create(1.0f, "short", harness.log),
                                               RecordingAction::create(3.0f, "long", harness.log));
    ASSERT_NE(spawn, nullptr);
    EXPECT_FLOAT_EQ(spawn->getDuration(), 3.0f);
    harness.run(spawn);
    // Clearing drops what running the group has already logged. That is why the list below has no
    // start for the long action, while the short one starts with the first frame.
    harness.log.clear();

    // The running times are 0, 0.75, 1.5 and 3 s. At 1.5 s the short action is past its 1 s, so it
    // gets a final 1 and a stop, and the last frame moves just the long one.
    harness.frames({0.0f, 0.75f, 0.75f, 1.5f});
    EXPECT_EQ(harness.log, (EventLog{"short start", "short 0", "long 0", "short 0.75", "long 0.25", "short 1", "short stop",
                                     "long 0.5", "long 1", "long stop"}));
    EXPECT_EQ(harness.manager.countTargetActions(harness.node), 0u);
}

TEST(Spawn, CreatePairsFromTheLeftAndALoneActionStillRuns)
{
    ActionFrames harness;
    EXPECT_EQ(Spawn::create({}), nullptr);
    harness.run(Spawn::create({RecordingAction::create(1.0f, "a", harness.log)}));
    harness.run(Spawn::create({RecordingAction::create(1.0f, "b", harness.log),
                               RecordingAction::create(2.0f, "c", harness.log),
                               RecordingAction::create(1.0f, "d", harness.log)}));
    harness.frames({0.0f, 2.0f});
    EXPECT_EQ(harness.manager.countTargetActions(harness.node), 0u);
    // Only the presence of each final entry matters here, not the order among the actions.
    for (const char* line : {"a 1", "b 1", "c 1", "d 1"})
        EXPECT_NE(std::find(harness.log.begin(), harness.log.end(), line), harness.log.end()) << line;
}

TEST(Spawn, MissingPartIsLoggedAndGivesNull)
{
    ActionFrames harness;
    ax::test::LogCapture capture;
    EXPECT_EQ(Spawn::createWithTwoActions(nullptr, RecordingAction::create(1.0f, "a", harness.log)), nullptr);
    EXPECT_TRUE(capture.contains("Spawn::initWithTwoActions error: action is nullptr!"));
}

}
