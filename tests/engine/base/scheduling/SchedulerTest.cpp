/*
 * Drives ax::Scheduler by hand: each test registers callbacks, feeds update() chosen frame times
 * and compares what the callbacks recorded with the expected calls. It covers frame updates sorted
 * by priority, timers identified by target and key, and functions posted to the main thread. A
 * timer registered between updates spends its first update only starting its clock, so many tests
 * begin with update(0.0f) before they expect a firing. Further tests change the schedule from
 * inside a running callback, where entries can vanish or appear while the scheduler is still
 * walking through them.
 */
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/scheduling/Scheduler.h"
#include "base/scheduling/TimerTargetCallback.h"

namespace {

using ax::Scheduler;

// Only the addresses matter, as identities to register under; the values are never read.
int targets[8];
void* target(int i)
{
    return &targets[i];
}

TEST(Scheduler, FrameUpdatesRunByPriorityWithEqualPrioritiesInRegistrationOrder)
{
    Scheduler scheduler;
    std::vector<std::string> order;
    // The name is captured by copy because the parameter is gone by the time the callback runs,
    // while order is shared by reference.
    auto record = [&order](std::string name) { return [&order, name](float) { order.push_back(name); }; };
    scheduler.scheduleFrameUpdate(record("3"), target(0), 3, false);
    scheduler.scheduleFrameUpdate(record("-5 first"), target(1), -5, false);
    scheduler.scheduleFrameUpdate(record("0"), target(2), 0, false);
    // Registered fourth but expected first, so this priority has to sort ahead of -5.
    scheduler.scheduleFrameUpdate(record("system"), target(3), Scheduler::PRIORITY_SYSTEM, false);
    scheduler.scheduleFrameUpdate(record("-5 later"), target(4), -5, false);
    // Priority 1 would put this between "0" and "3"; its absence from the expected list shows that
    // a paused entry is skipped.
    scheduler.scheduleFrameUpdate(record("paused"), target(5), 1, true);

    scheduler.update(0.016f);

    EXPECT_EQ(order, (std::vector<std::string>{"system", "-5 first", "-5 later", "0", "3"}));
}

TEST(Scheduler, FrameUpdateRegisteredTwiceKeepsItsFirstCallbackUnlessThePriorityChanges)
{
    Scheduler scheduler;
    std::vector<std::string> order;
    scheduler.scheduleFrameUpdate([&](float) { order.push_back("first"); }, target(0), 1, false);
    // Same target and same priority, so the whole call has no effect: neither the new callback nor
    // the paused flag is taken over, and "first" still runs.
    scheduler.scheduleFrameUpdate([&](float) { order.push_back("second"); }, target(0), 1, true);
    scheduler.scheduleFrameUpdate([&](float) { order.push_back("other"); }, target(1), 2, false);
    scheduler.update(0.0f);
    EXPECT_EQ(order, (std::vector<std::string>{"first", "other"}));

    order.clear();
    // Going from priority 1 to 3 replaces the callback and moves the entry behind "other", which
    // has 2.
    scheduler.scheduleFrameUpdate([&](float) { order.push_back("moved"); }, target(0), 3, false);
    scheduler.update(0.0f);
    EXPECT_EQ(order, (std::vector<std::string>{"other", "moved"}));
}

TEST(Scheduler, FrameUpdatePassesTheScaledFrameTime)
{
    Scheduler scheduler;
    float seen = 0.0f;
    scheduler.scheduleFrameUpdate([&](float dt) { seen = dt; }, target(0), 0, false);
    scheduler.setTimeScale(0.5f);
    scheduler.update(0.25f);
    EXPECT_FLOAT_EQ(seen, 0.125f);
}

TEST(Scheduler, TimersFireByIntervalRepeatAndDelay)
{
    // frames holds the times passed to update() one after another, firings the dt values the
    // callback must receive. The first frame's length never counts: in the first row 0.5 yields
    // nothing, then 0.02 and 0.0 are passed through.
    struct Case {
        const char* name;
        float interval;
        uint32_t repeat;
        float delay;
        std::vector<float> frames;
        std::vector<float> firings;
    };
    // A repeat of n means n + 1 firings. In the delay row, 0.0 starts the clock, 1.0 completes the
    // delay and fires with 1.0, the next two frames of 0.5 use up the two repeats, and the last
    // frame finds the timer finished.
    const Case cases[] = {
        {"interval 0 fires each frame with its dt", 0.0f, Scheduler::REPEAT_FOREVER, 0.0f, {0.5f, 0.02f, 0.0f}, {0.02f, 0.0f}},
        {"interval 0.1 catches up within one frame", 0.1f, Scheduler::REPEAT_FOREVER, 0.0f, {0.5f, 0.35f}, {0.1f, 0.1f, 0.1f}},
        {"delay then interval, repeat 2", 0.5f, 2, 1.0f, {0.0f, 1.0f, 0.5f, 0.5f, 0.5f}, {1.0f, 0.5f, 0.5f}},
        {"repeat 0 fires once", 0.1f, 0, 0.0f, {0.0f, 0.1f, 0.1f, 0.1f}, {0.1f}},
        {"repeat 2 fires three times in one frame", 0.1f, 2, 0.0f, {0.0f, 1.0f, 1.0f}, {0.1f, 0.1f, 0.1f}},
        {"delay not yet reached", 0.1f, 5, 1.0f, {0.0f, 0.5f, 0.4f}, {}},
        {"forever keeps firing", 0.25f, Scheduler::REPEAT_FOREVER, 0.0f, {0.0f, 0.25f, 0.25f, 0.25f, 0.25f},
         {0.25f, 0.25f, 0.25f, 0.25f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scheduler scheduler;
        std::vector<float> firings;
        // With a non-zero interval the callback gets the delay or interval that elapsed, not the
        // frame time: one frame of 0.35 at interval 0.1 gives three calls with 0.1.
        scheduler.scheduleCallback([&](float dt) { firings.push_back(dt); }, target(0), c.interval, c.repeat, c.delay,
                                   false, "timer");
        for (float frame : c.frames)
            scheduler.update(frame);
        // Has to stop the test on a mismatch, because the loop below indexes both vectors with the
        // same i.
        ASSERT_EQ(firings.size(), c.firings.size());
        for (size_t i = 0; i < firings.size(); ++i)
            EXPECT_FLOAT_EQ(firings[i], c.firings[i]);
    }
}

TEST(Scheduler, IntervalTimerKeepsTheRemainderOfTheFrame)
{
    Scheduler scheduler;
    int fired = 0;
    // Updated directly instead of through the scheduler, so that the elapsed time left inside the
    // timer can be read.
    ax::TimerTargetCallback timer(&scheduler, target(0), [&](float) { ++fired; }, "t");
    timer.setupTimerWithInterval(0.1f, Scheduler::REPEAT_FOREVER, 0.0f);
    // This frame only starts the clock and its 0.016 is dropped. The next one gives 0.35 - 3 * 0.1
    // = 0.05 left over.
    timer.update(0.016f);
    timer.update(0.35f);
    EXPECT_EQ(fired, 3);
    EXPECT_NEAR(timer.getElapsed(), 0.05f, 1e-6f);
}

TEST(Scheduler, SchedulingTheSameKeyAgainRearmsTheFirstTimer)
{
    Scheduler scheduler;
    std::vector<std::string> calls;
    scheduler.scheduleCallback([&](float) { calls.push_back("first"); }, target(0), 1.0f, Scheduler::REPEAT_FOREVER,
                               0.0f, false, "key");
    scheduler.update(0.0f);
    scheduler.update(0.9f);
    // The key exists already, so the timer takes the new interval and loses its 0.9 seconds of
    // progress, but keeps the callback it was created with.
    scheduler.scheduleCallback([&](float) { calls.push_back("second"); }, target(0), 0.5f, Scheduler::REPEAT_FOREVER,
                               0.0f, false, "key");
    scheduler.update(0.9f); // re-armed: this frame only starts the clock again
    EXPECT_TRUE(calls.empty());
    scheduler.update(0.5f);
    EXPECT_EQ(calls, (std::vector<std::string>{"first"}));
}

TEST(Scheduler, TimerRearmedFromItsOwnCallCountsFromThatCall)
{
    Scheduler scheduler;
    std::vector<int> firedAtTenths;
    int tenths = 0;
    // Needs a named std::function because the lambda passes itself on as the callback.
    std::function<void(float)> rearm = [&](float) {
        firedAtTenths.push_back(tenths);
        // Re-arms the very timer that is firing. Its clock has to count on from this call, without
        // another frame spent on starting it.
        scheduler.scheduleCallback(rearm, target(0), 0.5f, Scheduler::REPEAT_FOREVER, 0.0f, false, "key");
    };
    scheduler.scheduleCallback(rearm, target(0), 0.5f, Scheduler::REPEAT_FOREVER, 0.0f, false, "key");
    scheduler.update(0.0f);
    for (tenths = 1; tenths <= 26; ++tenths)
        scheduler.update(0.1f);
    ASSERT_GE(firedAtTenths.size(), 2u);
    // Adding 0.1f repeatedly does not land exactly on 0.5, so a firing may come one frame early or
    // late.
    EXPECT_NEAR(firedAtTenths[0], 5, 1);
    EXPECT_NEAR(firedAtTenths[1] - firedAtTenths[0], 5, 1) << "not late by a whole extra interval";
}

TEST(Scheduler, TimerThatUnschedulesItselfFinishesItsCallAndTheNextTimerStillRuns)
{
    Scheduler scheduler;
    // Each living copy of the callable holds one reference, so use_count() tells whether the
    // scheduler has let go of it.
    auto guard = std::make_shared<int>(0);
    std::vector<std::string> calls;
    scheduler.scheduleCallback(
        [&, guard](float) {
            // Removes the timer while its callable is still executing; the two statements after it
            // use captured variables and would touch freed memory if the callable were destroyed
            // here.
            scheduler.unscheduleKey("self", target(0));
            calls.push_back("self");
            ++*guard; // the callable must still be alive here
        },
        target(0), 0.0f, Scheduler::REPEAT_FOREVER, 0.0f, false, "self");
    scheduler.scheduleCallback([&](float) { calls.push_back("next"); }, target(0), 0.0f, Scheduler::REPEAT_FOREVER,
                               0.0f, false, "next");
    scheduler.update(0.0f);
    scheduler.update(0.1f);
    EXPECT_EQ(calls, (std::vector<std::string>{"self", "next"}));
    EXPECT_EQ(guard.use_count(), 1); // freed once its call returned

    scheduler.update(0.1f);
    EXPECT_EQ(calls, (std::vector<std::string>{"self", "next", "next"}));
}

TEST(Scheduler, ExhaustedTimerWithoutKeyIsRemoved)
{
    Scheduler scheduler;
    int fired = 0;
    // The first of the six frames starts the clock and repeat 1 allows two firings, so the later
    // frames must add nothing.
    scheduler.scheduleCallback([&](float) { ++fired; }, target(0), 0.1f, 1, 0.0f, false, "");
    for (int i = 0; i < 6; ++i)
        scheduler.update(0.1f);
    EXPECT_EQ(fired, 2);
}

TEST(Scheduler, RegistrationsMadeDuringAPassRunInTheNextPass)
{
    Scheduler scheduler;
    std::vector<std::string> calls;
    scheduler.scheduleFrameUpdate(
        [&](float) {
            calls.push_back("outer");
            // Priority -1 sorts before the running entry, so "added" comes first in the next pass.
            // When "outer" registers it again with the same priority, nothing changes.
            scheduler.scheduleFrameUpdate([&](float) { calls.push_back("added"); }, target(1), -1, false);
        },
        target(0), 0, false);
    scheduler.update(0.1f);
    EXPECT_EQ(calls, (std::vector<std::string>{"outer"}));
    scheduler.update(0.1f);
    EXPECT_EQ(calls, (std::vector<std::string>{"outer", "added", "outer"}));
}

TEST(Scheduler, FrameUpdateUnscheduledDuringThePassStopsAtOnce)
{
    Scheduler scheduler;
    std::vector<std::string> calls;
    scheduler.scheduleFrameUpdate(
        [&](float) {
            calls.push_back("first");
            // target(1) is still waiting for its turn in this pass and must not get it. The next
            // line removes the running entry itself, which leaves the second update with nothing
            // to call.
            scheduler.unscheduleFrameUpdate(target(1));
            scheduler.unscheduleFrameUpdate(target(0));
        },
        target(0), 0, false);
    scheduler.scheduleFrameUpdate([&](float) { calls.push_back("second"); }, target(1), 0, false);
    scheduler.update(0.1f);
    scheduler.update(0.1f);
    EXPECT_EQ(calls, (std::vector<std::string>{"first"}));
}

TEST(Scheduler, PausingATargetFromItsTimerLetsTheRestOfThePassRun)
{
    Scheduler scheduler;
    std::vector<std::string> calls;
    scheduler.scheduleCallbackForever(
        [&](float) {
            calls.push_back("a");
            // "b" belongs to the same target but still runs in this pass; the pause takes effect
            // from the next update on.
            scheduler.pauseTarget(target(0));
        },
        target(0), 0.0f, false, "a");
    scheduler.scheduleCallbackForever([&](float) { calls.push_back("b"); }, target(0), 0.0f, false, "b");
    scheduler.update(0.0f);
    scheduler.update(0.1f);
    scheduler.update(0.1f);
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(scheduler.isTargetPaused(target(0)));

    // Resuming needs no new starting frame: the single update below fires both timers, bringing
    // the count from 2 to 4.
    scheduler.resumeTarget(target(0));
    scheduler.update(0.1f);
    EXPECT_EQ(calls.size(), 4u);
}

TEST(Scheduler, UnschedulingEverythingFromInsideACallbackIsSafe)
{
    Scheduler scheduler;
    int calls = 0;
    for (int i = 0; i < 4; ++i) {
        scheduler.scheduleCallbackForever(
            [&](float) {
                ++calls;
                scheduler.unscheduleAll();
                // Registered after everything was dropped, so it must survive, yet it may not run
                // in the pass that is under way.
                scheduler.scheduleCallbackForever([&](float) { ++calls; }, target(7), 0.0f, false, "late");
            },
            target(i), 0.0f, false, "all");
        scheduler.scheduleFrameUpdate([&](float) { ++calls; }, target(i), i, false);
    }
    // The timers only start their clocks here, while the frame updates already run, hence the
    // comparison with afterFirst below.
    scheduler.update(0.0f);
    const int afterFirst = calls;
    scheduler.update(0.1f);
    EXPECT_EQ(calls, afterFirst + 5); // four frame updates, then one timer before everything was dropped
    scheduler.update(0.1f);
    EXPECT_EQ(calls, afterFirst + 6); // only the timer made during the pass lives on
}

TEST(Scheduler, TargetClearedFromItsOwnTimerCanScheduleAgain)
{
    Scheduler scheduler;
    int old = 0;
    int fresh = 0;
    scheduler.scheduleCallbackForever(
        [&](float) {
            ++old;
            scheduler.unscheduleAllForTarget(target(0));
            scheduler.scheduleCallbackForever([&](float) { ++fresh; }, target(0), 0.0f, false, "fresh");
        },
        target(0), 0.0f, false, "old");
    // Shares the target that "old" clears and comes after it, so it must be gone before its turn;
    // old would otherwise reach 2.
    scheduler.scheduleCallbackForever([&](float) { ++old; }, target(0), 0.0f, false, "dropped");
    scheduler.update(0.0f);
    scheduler.update(0.1f);
    // "fresh" was made during the previous pass and fires in this update and the next, without a
    // frame spent on starting its clock.
    scheduler.update(0.1f);
    scheduler.update(0.1f);
    EXPECT_EQ(old, 1);
    EXPECT_EQ(fresh, 2);
}

// Selector timers call a member function through an ax::Object, so the receiver derives from it.
class Ticker : public ax::Object {
public:
    void tick(float dt) { ticks.push_back(dt); }
    std::vector<float> ticks;
};

TEST(Scheduler, SelectorTimersCallTheMemberAndCanBeUnscheduled)
{
    Scheduler scheduler;
    Ticker ticker;
    auto selector = static_cast<ax::SEL_SCHEDULE>(&Ticker::tick);
    scheduler.scheduleSelectorForever(selector, &ticker, 0.5f, false);
    // Without the re-arming, the frame of 0.5 would give one tick of 0.5 instead of two of 0.25.
    scheduler.scheduleSelector(selector, &ticker, 0.25f, Scheduler::REPEAT_FOREVER, 0.0f, false); // re-arms
    scheduler.update(0.0f);
    scheduler.update(0.5f);
    EXPECT_EQ(ticker.ticks, (std::vector<float>{0.25f, 0.25f}));
    scheduler.unscheduleSelector(selector, &ticker);
    scheduler.update(0.5f);
    EXPECT_EQ(ticker.ticks.size(), 2u);
}

TEST(Scheduler, MainThreadFunctionsRunInPostingOrderAfterTheTimers)
{
    Scheduler scheduler;
    std::vector<std::string> calls;
    scheduler.scheduleCallbackForever([&](float) { calls.push_back("timer"); }, target(0), 0.0f, false, "t");
    scheduler.update(0.0f);
    // Posting is done from another thread, but the functions run inside update() on the test's
    // thread. Joining first guarantees that everything the worker posts is queued by then.
    std::thread worker([&] {
        scheduler.runOnMainThread([&] {
            calls.push_back("a");
            // Posted while the queue is being worked off, so it waits for the next update, even
            // though "b" has not run yet.
            scheduler.runOnMainThread([&] { calls.push_back("c"); });
        });
        scheduler.runOnMainThread([&] { calls.push_back("b"); });
    });
    worker.join();
    scheduler.update(0.1f);
    EXPECT_EQ(calls, (std::vector<std::string>{"timer", "a", "b"}));
    scheduler.update(0.1f);
    EXPECT_EQ(calls, (std::vector<std::string>{"timer", "a", "b", "timer", "c"}));
}

TEST(Scheduler, FunctionsStillWaitingAreDestroyedWithoutBeingCalled)
{
    auto guard = std::make_shared<int>(0);
    bool called = false;
    {
        Scheduler scheduler;
        // The captured guard shows that the queued function is destroyed along with the scheduler
        // and not leaked.
        scheduler.runOnMainThread([guard, &called] { called = true; });
    }
    EXPECT_FALSE(called);
    EXPECT_EQ(guard.use_count(), 1);
}

}

namespace {

// Random schedules and removals made from inside the callbacks themselves, the way nodes do it;
// the sanitizers catch any timer or entry used after it was freed.
TEST(Scheduler, RandomChangesFromInsideCallbacksKeepTheTablesSound)
{
    Scheduler scheduler;
    // A fixed seed makes each run go through the same sequence of changes.
    std::mt19937 random(12345);
    const char* keys[] = {"a", "b", "c"};
    int calls = 0;
    std::function<void(float)> chaos = [&](float) {
        ++calls;
        void* who = target(int(random() % 8));
        switch (random() % 8) {
        case 0:
            scheduler.unscheduleKey(keys[random() % 3], who);
            break;
        case 1:
            scheduler.unscheduleAllForTarget(who);
            break;
        case 2:
            scheduler.unscheduleFrameUpdate(who);
            break;
        case 3:
            scheduler.pauseTarget(who);
            break;
        case 4:
            scheduler.resumeTarget(who);
            break;
        case 5:
            scheduler.scheduleFrameUpdate(chaos, who, int32_t(random() % 5) - 2, false);
            break;
        // Takes the values 6 and 7, so timers are added twice as often as any single other action
        // happens.
        default:
            scheduler.scheduleCallback(chaos, who, 0.01f * float(random() % 3), random() % 4, 0.0f, false,
                                       keys[random() % 3]);
            break;
        }
    };
    // Outside the random targets, so only unscheduleAll stops it.
    int driver = 0;
    auto startDriver = [&] {
        scheduler.scheduleFrameUpdate([&](float dt) { chaos(dt), chaos(dt), chaos(dt); }, &driver, 1, false);
    };
    startDriver();
    for (int pass = 0; pass < 2000; ++pass) {
        scheduler.update(0.016f);
        if (pass % 500 == 499) {
            scheduler.unscheduleAll();
            startDriver();
        }
    }
    // The driver alone accounts for 2000 * 3 = 6000 calls, so exceeding that proves that callbacks
    // scheduled by chaos ran as well.
    EXPECT_GT(calls, 6000);
}

}
