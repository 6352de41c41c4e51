/*
 * Pins down how the action manager groups actions by node, steps them in order and survives
 * changes made from inside a step. Most cases drive the harness's own manager with explicit frame
 * times and compare the shared log; the last two go through the Director, where the scheduler or
 * the main loop does the stepping. Ownership is a recurring theme: the manager holds references to
 * its actions and their nodes, so tests drain the pool and release their own references to see who
 * keeps an object alive. Nodes created with new have to be cleared from the manager and released
 * by the test.
 */
#include <gtest/gtest.h>

#include <vector>

#include "base/actions/ActionManager.h"
#include "base/actions/CallFunc.h"
#include "base/actions/DelayTime.h"
#include "base/Director.h"
#include "base/actions/FadeTo.h"
#include "base/actions/MoveBy.h"
#include "base/Node.h"
#include "base/actions/RepeatForever.h"
#include "base/actions/RotateBy.h"
#include "base/scheduling/Scheduler.h"
#include "base/actions/ScaleTo.h"
#include "base/actions/Sequence.h"
#include "base/actions/Spawn.h"
#include "base/actions/TintTo.h"
#include "support/ActionFrames.h"
#include "support/FakeClock.h"
#include "support/LogCapture.h"
#include "support/RecordingRenderView.h"

namespace {

using ax::Action;
using ax::CallFunc;
using ax::Sequence;
using ax::test::ActionFrames;
using ax::test::EventLog;
using ax::test::RecordingAction;
using ax::test::TrackedNode;

// Returns the pointer it was given, so an action can be created, marked and run in one expression.
Action* tagged(Action* action, int32_t tag, uint32_t flags = 0)
{
    action->setTag(tag);
    action->setFlags(flags);
    return action;
}

TEST(ActionManager, ActionAddedPausedKeepsItsStartAndWaitsForTheResume)
{
    ActionFrames harness;
    harness.manager.addAction(RecordingAction::create(1.0f, "a", harness.log), harness.node, true);
    // A paused action is started when added but gets no steps. These frames do not use up its
    // first frame either, so after the resume 0.5 and 0.5 still give progress 0 and then 0.5.
    harness.frames({0.5f, 0.5f});
    EXPECT_EQ(harness.log, (EventLog{"a start"}));

    harness.manager.resumeTarget(harness.node);
    harness.frames({0.5f, 0.5f});
    EXPECT_EQ(harness.log, (EventLog{"a start", "a 0", "a 0.5"}));

    harness.manager.pauseTarget(harness.node);
    // Time passing during the pause is lost: counted, this 0.5 would have finished the action. The
    // 0.5 after the resume brings it to 1 instead.
    harness.frames({0.5f});
    harness.manager.resumeTarget(harness.node);
    harness.frames({0.5f});
    EXPECT_EQ(harness.log, (EventLog{"a start", "a 0", "a 0.5", "a 1", "a stop"}));
}

TEST(ActionManager, PauseAllThenResumeTargetsLeavesEveryGroupRunning)
{
    ActionFrames harness;
    auto* other = new ax::Node();
    harness.run(RecordingAction::create(1.0f, "a", harness.log));
    harness.manager.addAction(RecordingAction::create(1.0f, "b", harness.log), other, true);
    harness.log.clear();

    // The result also names the group that was already paused, so handing it back to resumeTargets
    // wakes "b" as well, although "b" was added paused.
    ax::RetainedVector<ax::Node> paused = harness.manager.pauseAll();
    EXPECT_EQ(paused.size(), 2u);
    harness.frames({0.0f});
    EXPECT_TRUE(harness.log.empty());

    harness.manager.resumeTargets(paused);
    harness.frames({0.0f});
    EXPECT_EQ(harness.log, (EventLog{"a 0", "b 0"}));
    // Dropping the actions ends the manager's hold on the node before the test gives up its own
    // reference.
    harness.manager.removeTargetActions(other);
    other->release();
}

TEST(ActionManager, ExistingGroupKeepsItsPausedFlag)
{
    ActionFrames harness;
    harness.manager.addAction(RecordingAction::create(1.0f, "a", harness.log), harness.node, false);
    // The paused argument counts only when it creates the node's group. This group already runs,
    // so "b" is stepped with "a" in the next frame.
    harness.manager.addAction(RecordingAction::create(1.0f, "b", harness.log), harness.node, true);
    harness.frames({0.0f});
    EXPECT_EQ(harness.log, (EventLog{"a start", "b start", "a 0", "b 0"}));
}

TEST(ActionManager, ActionsFinishingInOneFrameAreStoppedAndRemovedInOrder)
{
    ActionFrames harness;
    harness.run(RecordingAction::create(0.5f, "a", harness.log));
    harness.run(RecordingAction::create(0.5f, "b", harness.log));
    harness.run(RecordingAction::create(2.0f, "c", harness.log));
    harness.log.clear();
    // Both finishing actions are stopped right after their last step, before the next action is
    // stepped. Their removal must not make the pass skip "c", which reaches 0.5 / 2 = 0.25 in the
    // same frame.
    harness.frames({0.0f, 0.5f});
    EXPECT_EQ(harness.log, (EventLog{"a 0", "b 0", "c 0", "a 1", "a stop", "b 1", "b stop", "c 0.25"}));
    EXPECT_EQ(harness.manager.countTargetActions(harness.node), 1u);
}

TEST(ActionManager, ActionRemovingItselfFromItsOwnCallbackFinishesItsStepSafely)
{
    ActionFrames harness;
    // Declared before the sequence is built because the callback captures the variable by
    // reference. It is read only when the callback runs, long after the assignment.
    Sequence* mining = nullptr;
    mining = Sequence::createWithTwoActions(ax::DelayTime::create(0.5f), CallFunc::create([&] {
        harness.manager.removeAction(mining);
        harness.log.push_back("mined");
    }));
    harness.run(mining);
    harness.run(RecordingAction::create(1.0f, "after", harness.log));
    harness.log.clear();
    // Draining gives up the pool's references, which leaves the manager as the owner of the
    // sequence. The removal inside the callback would then free the action while its own step is
    // still on the stack, unless the manager holds it until the step ends.
    harness.drainPool();

    harness.frames({0.0f, 0.5f});
    // The sequence leaves the list in the middle of the pass, yet "after" still gets its step in
    // that frame and is the one action left.
    EXPECT_EQ(harness.log, (EventLog{"after 0", "mined", "after 0.5"}));
    EXPECT_EQ(harness.manager.countTargetActions(harness.node), 1u);
}

TEST(ActionManager, CallbackClearingItsNodeAndDroppingTheLastOutsideReferenceFreesTheNodeAfterTheStep)
{
    ActionFrames harness;
    bool freed = false;
    auto* node = new TrackedNode(freed);
    harness.run(CallFunc::create([&] {
        harness.manager.removeTargetActions(node);
        // Gives up the test's own reference after the manager was told to forget the node. The
        // check below shows that the node is still held while its step runs; it may go only once
        // the step has returned.
        node->release();
        EXPECT_FALSE(freed);
    }), node);
    harness.run(RecordingAction::create(1.0f, "never", harness.log), node);
    harness.drainPool();

    harness.frames({0.016f});
    EXPECT_TRUE(freed);
    // The second action was started when added but is removed before its turn, so it logs neither
    // a progress value nor a stop.
    EXPECT_EQ(harness.log, (EventLog{"never start"}));
    EXPECT_EQ(harness.manager.countAllActions(), 0u);
}

TEST(ActionManager, CallbackClearingOtherNodesDuringThePassIsSafe)
{
    ActionFrames harness;
    auto* other = new ax::Node();
    harness.run(CallFunc::create([&] {
        harness.manager.removeTargetActions(other);
        // Clears the group being stepped too, including the action whose callback is running. The
        // second frame then shows that no removed entry is visited later.
        harness.manager.removeAllActions();
    }));
    harness.run(RecordingAction::create(1.0f, "other", harness.log), other);
    harness.drainPool();
    harness.frames({0.016f, 0.016f});
    EXPECT_EQ(harness.log, (EventLog{"other start"}));
    EXPECT_EQ(harness.manager.countAllActions(), 0u);
    other->release();
}

TEST(ActionManager, RemovingAnEarlierActionDuringAStepDoesNotSkipTheNextOne)
{
    ActionFrames harness;
    Action* first = RecordingAction::create(1.0f, "first", harness.log);
    harness.run(first);
    // The callback removes the entry before its own, so "last" moves from index 2 to index 1
    // during the pass. A loop that went on with its old index would miss it. One action remains,
    // since the callback's action finishes in this frame as well.
    harness.run(CallFunc::create([&] { harness.manager.removeAction(first); }));
    harness.run(RecordingAction::create(1.0f, "last", harness.log));
    harness.log.clear();
    harness.frames({0.0f});
    EXPECT_EQ(harness.log, (EventLog{"first 0", "last 0"}));
    EXPECT_EQ(harness.manager.countTargetActions(harness.node), 1u);
}

TEST(ActionManager, ActionAddedDuringAStepIsStartedAtOnceAndSteppedInTheSamePass)
{
    ActionFrames harness;
    // The new action goes to the end of the list being walked, so the same pass reaches it. As
    // this is its first frame, it gets progress 0 and not 0.5.
    harness.run(CallFunc::create([&] { harness.run(RecordingAction::create(1.0f, "added", harness.log)); }));
    harness.frames({0.5f});
    EXPECT_EQ(harness.log, (EventLog{"added start", "added 0"}));
}

TEST(ActionManager, NodeHeldOnlyByItsActionsIsFreedAtTheNextUpdate)
{
    ActionFrames harness;
    bool freed = false;
    auto* node = new TrackedNode(freed);
    // The group is paused and its action endless, so the action cannot end by itself. Only the
    // update noticing that nobody else holds the node can free it.
    harness.manager.addAction(ax::RepeatForever::create(RecordingAction::create(1.0f, "a", harness.log)), node, true);
    harness.drainPool();
    node->release();
    EXPECT_FALSE(freed);

    harness.frames({0.016f});
    EXPECT_TRUE(freed);
    EXPECT_EQ(harness.manager.countAllActions(), 0u);
}

TEST(ActionManager, ActionRunningOnOneNodeIsRefusedOnAnother)
{
    ActionFrames harness;
    ax::test::LogCapture capture;
    auto* other = new ax::Node();
    Action* action = RecordingAction::create(1.0f, "a", harness.log);
    harness.run(action);
    // An action has a single target, so running it on a second node is refused and the first node
    // keeps it. A clone has no target yet and is accepted.
    harness.run(action, other);
    EXPECT_EQ(harness.manager.countTargetActions(other), 0u);
    EXPECT_EQ(action->getTarget(), harness.node);
    EXPECT_TRUE(capture.contains("[ActionManager] Refused an action that already runs on another node"));

    harness.run(action->clone(), other);
    EXPECT_EQ(harness.manager.countTargetActions(other), 1u);
    harness.manager.removeTargetActions(other);
    other->release();
}

TEST(ActionManager, TagAndFlagLookupsAndRemovals)
{
    ActionFrames harness;
    auto make = [&] { return RecordingAction::create(1.0f, "a", harness.log); };
    Action* firstSeven = tagged(make(), 7, 0b001);
    harness.run(firstSeven);
    harness.run(tagged(make(), 7, 0b010));
    harness.run(tagged(make(), 7, 0b100));
    harness.run(tagged(make(), 3, 0b110));
    EXPECT_EQ(harness.manager.findActionWithTag(7, harness.node), firstSeven);
    EXPECT_EQ(harness.manager.findActionWithTag(9, harness.node), nullptr);
    EXPECT_EQ(harness.manager.countTargetActionsWithTag(harness.node, 7), 3);
    EXPECT_EQ(harness.manager.countAllActions(), 4u);

    // Takes out one match only, so the count for tag 7 falls from 3 to 2.
    harness.manager.removeActionWithTag(7, harness.node);
    EXPECT_EQ(harness.manager.countTargetActionsWithTag(harness.node, 7), 2);
    // A mask of 0 shares no bit with any action and removes nothing.
    harness.manager.removeActionsWithFlags(0, harness.node);
    EXPECT_EQ(harness.manager.countTargetActions(harness.node), 3u);
    // One shared bit is enough: both 0b100 and 0b110 match, whatever their tags. That leaves a
    // single action with tag 7, so the following removal by tag 3 finds nothing.
    harness.manager.removeActionsWithFlags(0b100, harness.node);
    EXPECT_EQ(harness.manager.countTargetActions(harness.node), 1u);
    harness.manager.removeActionsWithTag(3, harness.node);
    EXPECT_EQ(harness.manager.countTargetActions(harness.node), 1u);
    harness.manager.removeActionsWithTag(7, harness.node);
    EXPECT_EQ(harness.manager.countTargetActions(harness.node), 0u);
}

TEST(ActionManager, NullActionsAndTargetsAreIgnored)
{
    ActionFrames harness;
    harness.manager.addAction(nullptr, harness.node, false);
    harness.manager.addAction(RecordingAction::create(1.0f, "a", harness.log), nullptr, false);
    harness.manager.removeAction(nullptr);
    harness.manager.removeTargetActions(nullptr);
    EXPECT_EQ(harness.manager.countAllActions(), 0u);
    EXPECT_EQ(harness.manager.countTargetActions(nullptr), 0u);
    EXPECT_EQ(harness.manager.findActionWithTag(1, nullptr), nullptr);
}

TEST(ActionManager, DestructionReleasesNodesAndActions)
{
    bool freed = false;
    {
        ActionFrames harness;
        // A second manager, apart from the harness's, can be destroyed while it still holds a
        // running action. After the node's release below, that manager is what keeps the node
        // alive.
        auto* manager = new ax::ActionManager();
        auto* node = new TrackedNode(freed);
        manager->addAction(RecordingAction::create(1.0f, "a", harness.log), node, false);
        node->release();
        manager->release();
    }
    EXPECT_TRUE(freed);
}

TEST(ActionManager, DirectorStepsActionsBeforeEveryOtherPerFrameUpdate)
{
    ActionFrames harness;
    ax::Director* director = ax::Director::getInstance();
    director->getActionManager()->addAction(ax::MoveBy::create(1.0f, {100.0f, 0.0f}), harness.node, false);
    std::vector<float> seen;
    int key = 0;
    // Runs one priority step after the system level, so it reads the position after this frame's
    // move: 0, 50, 100. If actions were stepped later, each reading would lag one frame behind.
    // The address of the local key identifies the callback.
    director->getScheduler()->scheduleFrameUpdate([&](float) { seen.push_back(harness.node->getPositionX()); }, &key,
                                                  ax::Scheduler::PRIORITY_SYSTEM + 1, false);
    for (float dt : {0.0f, 0.5f, 0.5f})
        director->getScheduler()->update(dt);
    EXPECT_EQ(seen, (std::vector<float>{0.0f, 50.0f, 100.0f}));
    // The callback captures locals by reference while the scheduler belongs to the shared
    // Director, so it has to go before the test returns.
    director->getScheduler()->unscheduleFrameUpdate(&key);
}

TEST(ActionManager, NodeInTheRunningSceneMovesTurnsScalesFadesAndTintsFrameByFrame)
{
    constexpr int64_t kQuarterSecond = 250'000'000;
    ax::test::FakeClock clock;
    ax::test::CallLog calls;
    ax::Director* director = ax::Director::getInstance();
    director->setClock(&clock);
    auto* view = new ax::test::RecordingRenderView(calls, 640.0f, 480.0f);
    director->setRenderView(view);
    view->release();
    auto* scene = new ax::test::RecordingScene(calls);
    director->runWithScene(scene);
    director->mainLoop();

    ax::Node* node = ax::Node::create();
    node->runAction(ax::Spawn::create({ax::MoveBy::create(1.0f, {100.0f, 40.0f}), ax::RotateBy::create(1.0f, 90.0f),
                                       ax::ScaleTo::create(1.0f, 3.0f), ax::FadeTo::create(1.0f, 55),
                                       ax::TintTo::create(1.0f, {55, 155, 255})}));
    // Moves the fake clock and runs a whole main loop, so the frame time comes from the clock and
    // not from the test.
    auto advance = [&](int quarters) {
        clock.advance(kQuarterSecond * quarters);
        director->mainLoop();
    };
    // Outside the running scene the node's actions wait.
    advance(2);
    EXPECT_EQ(node->getPosition(), ax::Vec2(0.0f, 0.0f));

    scene->addChild(node);
    advance(1);
    EXPECT_EQ(node->getPosition(), ax::Vec2(0.0f, 0.0f));
    // Half a second is half of every change: scale goes from 1 to 3 and stands at 2, opacity from
    // 255 to 55 at 155, red from 255 to 55 at 155 and green from 255 to 155 at 205.
    advance(2);
    EXPECT_EQ(node->getPosition(), ax::Vec2(50.0f, 20.0f));
    EXPECT_FLOAT_EQ(node->getRotation(), 45.0f);
    EXPECT_FLOAT_EQ(node->getScaleX(), 2.0f);
    EXPECT_EQ(node->getOpacity(), 155);
    EXPECT_EQ(node->getColor(), ax::Color3B(155, 205, 255));
    advance(2);
    EXPECT_EQ(node->getPosition(), ax::Vec2(100.0f, 40.0f));
    EXPECT_FLOAT_EQ(node->getRotation(), 90.0f);
    EXPECT_FLOAT_EQ(node->getScaleY(), 3.0f);
    EXPECT_EQ(node->getOpacity(), 55);
    EXPECT_EQ(node->getColor(), ax::Color3B(55, 155, 255));
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);

    scene->release();
    // The Director was given the address of the local clock, so it is destroyed before that clock
    // goes out of scope.
    ax::Director::destroyInstance();
}

}
