/*
 * Checks how timed actions turn frame times into progress from 0 to 1 and when the manager lets go
 * of them. Actions handed to the harness start at once and are stepped by the frame times given to
 * it. A recording action writes its start, progress values and stop into a shared log, so the
 * order of events can be compared as text.
 */
#include <gtest/gtest.h>

#include "base/actions/DelayTime.h"
#include "support/ActionFrames.h"

namespace {

using ax::test::ActionFrames;
using ax::test::EventLog;
using ax::test::RecordingAction;

TEST(ActionInterval, FirstFrameAppliesZeroThenProgressFollowsTheFrameTimes)
{
    ActionFrames harness;
    harness.run(RecordingAction::create(1.0f, "a", harness.log));

    // The first frame applies 0 whatever its length, so 0.3 is not counted and the next two frames
    // give 0.5 and 1.
    harness.frames({0.3f, 0.5f});
    EXPECT_EQ(harness.manager.countTargetActions(harness.node), 1u);
    harness.frames({0.5f});

    EXPECT_EQ(harness.log, (EventLog{"a start", "a 0", "a 0.5", "a 1", "a stop"}));
    EXPECT_EQ(harness.manager.countTargetActions(harness.node), 0u);
}

TEST(ActionInterval, ZeroDurationAppliesItsEndAndFinishesInTheFirstFrame)
{
    ActionFrames harness;
    harness.run(RecordingAction::create(0.0f, "a", harness.log));
    harness.frames({0.016f});
    EXPECT_EQ(harness.log, (EventLog{"a start", "a 1", "a stop"}));
}

TEST(ActionInterval, OvershootIsClampedToTheEnd)
{
    ActionFrames harness;
    harness.run(RecordingAction::create(1.0f, "a", harness.log));
    harness.frames({0.0f, 5.0f});
    EXPECT_EQ(harness.log, (EventLog{"a start", "a 0", "a 1", "a stop"}));
}

TEST(ActionInterval, DescriptionShowsTheTag)
{
    ActionFrames harness;
    auto* action = RecordingAction::create(1.0f, "a", harness.log);
    EXPECT_EQ(action->getDescription(), "<Action | Tag = -1");
    action->setTag(7);
    EXPECT_EQ(action->getDescription(), "<Action | Tag = 7");
}

TEST(DelayTime, FinishesAfterItsDurationAndReversesToAnEqualDelay)
{
    ActionFrames harness;
    auto* delay = ax::DelayTime::create(0.5f);
    EXPECT_FLOAT_EQ(delay->reverse()->getDuration(), 0.5f);
    harness.run(delay);
    // Only 0.4 of the 0.5 has passed here, because the first 0.1 is not counted.
    harness.frames({0.1f, 0.4f});
    EXPECT_EQ(harness.manager.countTargetActions(harness.node), 1u);
    harness.frames({0.1f});
    EXPECT_EQ(harness.manager.countTargetActions(harness.node), 0u);
}

}
