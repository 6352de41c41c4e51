/*
 * Drives a SkeletonAnimation node by hand through update and draw and checks what its animation
 * state does: track times, poses, listener order and refused input. The fixture owns one reference
 * to the node, made from the base fixture's skeleton data, and the shared capture holds the log
 * lines. The arm bone works as the clock: walk turns it 90 degrees a second over a one second
 * loop, so a rotation tells how far the track has played, and run begins with it at 30 degrees.
 */
#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/Director.h"
#include "base/Scene.h"
#include "base/scheduling/Scheduler.h"
#include "renderer/Renderer.h"
#include "spine/SkeletonAnimation.h"
#include "spine/runtime/Animation.h"
#include "spine/runtime/AnimationState.h"
#include "spine/runtime/Bone.h"
#include "spine/runtime/Event.h"
#include "spine/runtime/EventData.h"
#include "spine/runtime/Skeleton.h"
#include "SkeletonNodeFixture.h"

namespace spine::test {
namespace {

class SkeletonAnimationTest : public SkeletonNodeTest {
protected:
    void SetUp() override
    {
        SkeletonNodeTest::SetUp();
        node = SkeletonAnimation::createWithData(data.get());
        // createWithData gives an autoreleased node, so the fixture takes its own reference; that
        // also keeps the node alive when a test removes it from its parent.
        node->retain();
    }
    void TearDown() override
    {
        // Draw commands a test left in the queue are rendered while the node still exists.
        director->getRenderer()->render();
        node->release();
        SkeletonNodeTest::TearDown();
    }

    // Every listener of the node writes "kind:animation" (or "event:name") to the journal.
    void recordEvents()
    {
        auto entryRecorder = [this](const char* kind) {
            return [this, kind](TrackEntry* entry) { journal.push_back(std::string(kind) + ":" + entry->getAnimation()->getName()); };
        };
        node->setStartListener(entryRecorder("start"));
        node->setInterruptListener(entryRecorder("interrupt"));
        node->setEndListener(entryRecorder("end"));
        node->setDisposeListener(entryRecorder("dispose"));
        node->setCompleteListener(entryRecorder("complete"));
        node->setEventListener(
            [this](TrackEntry*, Event* event) { journal.push_back("event:" + event->getData().getName()); });
    }
    // Reads the world transform as last computed, so a newly set animation shows only after an
    // update or a draw.
    float armRotation() const { return node->findBone("arm")->getWorldRotationX(); }

    SkeletonAnimation* node = nullptr;
    std::vector<std::string> journal;
};

TEST_F(SkeletonAnimationTest, AMissingAnimationWarnsOnceReturnsNullAndLeavesTheTrackPlaying)
{
    TrackEntry* walk = node->setAnimation(0, "walk", true);
    ASSERT_NE(walk, nullptr);
    capture.clear();
    EXPECT_EQ(node->setAnimation(0, "jump", false), nullptr);
    EXPECT_EQ(node->addAnimation(0, "fly", false, 1), nullptr);
    const auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].level, ax::LogLevel::Warn);
    EXPECT_EQ(lines[0].text, "Spine: Animation not found: jump\n");
    EXPECT_EQ(lines[1].text, "Spine: Animation not found: fly\n");
    EXPECT_EQ(node->getState()->getCurrent(0), walk);
    node->update(0.25f);
    // 0.25 seconds at 90 degrees a second is 22.5, so the walk went on undisturbed by both failed
    // calls.
    EXPECT_NEAR(armRotation(), 22.5f, 1e-3);

    node->setMix("walk", "nope", 1);
    EXPECT_TRUE(capture.lines().size() == 2u) << "a mix with a missing name is silent";
}

TEST_F(SkeletonAnimationTest, ListenersHearEachKindInTheOrderTheStateReportsThem)
{
    recordEvents();
    std::vector<std::string> entryJournal;
    TrackEntry* walk = node->setAnimation(0, "walk", false);
    auto entryRecorder = [&entryJournal](const char* kind) {
        return [&entryJournal, kind](TrackEntry*) { entryJournal.push_back(kind); };
    };
    node->setTrackEntryListeners(
        walk, {entryRecorder("start"), entryRecorder("interrupt"), entryRecorder("end"), entryRecorder("dispose"),
               entryRecorder("complete"),
               [&entryJournal](TrackEntry*, Event* event) { entryJournal.push_back("event:" + event->getData().getName()); }});
    node->addAnimation(0, "run", false, 0);
    // Track time goes to 0.6 and then 1.2, past the walk's one second, so its completion comes
    // out. The two updates after the second walk is set carry the replaced entries through to
    // their end.
    node->update(0.6f);
    node->update(0.6f);
    node->update(0.1f);
    node->setAnimation(0, "walk", false);
    node->update(0.1f);
    node->update(0.1f);

    // An interrupted entry is not finished at once: end and dispose of both replaced entries come
    // only after the newest walk has started, oldest first.
    const std::vector<std::string> expected = {
        "start:walk",    "event:step", "complete:walk", "interrupt:walk", "start:run", "complete:run",
        "interrupt:run", "start:walk", "end:walk",      "dispose:walk",   "end:run",   "dispose:run",
    };
    EXPECT_EQ(journal, expected);
    // The entry's own listeners were attached after its start went out.
    const std::vector<std::string> entryExpected = {"event:step", "complete", "interrupt", "end", "dispose"};
    EXPECT_EQ(entryJournal, entryExpected);
}

TEST_F(SkeletonAnimationTest, WithoutListenersEventsAreDroppedAndPosesStillApply)
{
    // Listeners set and then taken away again, on the node and on the entry.
    recordEvents();
    node->setStartListener(nullptr);
    node->setInterruptListener(nullptr);
    node->setEndListener(nullptr);
    node->setDisposeListener(nullptr);
    node->setCompleteListener(nullptr);
    node->setEventListener(nullptr);
    TrackEntry* walk = node->setAnimation(0, "walk", true);
    node->setTrackEntryListeners(walk, {});
    capture.clear();
    // Through the step event and the loop's completion, then an interruption, end and dispose.
    node->update(0.6f);
    node->update(0.6f);
    // After 1.2 seconds the one second loop is 0.2 into its second pass, and 0.2 times 90 is 18.
    EXPECT_NEAR(armRotation(), 18, 1e-3);
    node->setAnimation(0, "run", false);
    node->update(0.1f);
    node->update(0.1f);
    EXPECT_EQ(node->getState()->getCurrent(0)->getAnimation()->getName(), "run");
    EXPECT_TRUE(journal.empty());
    EXPECT_TRUE(capture.empty());
}

TEST_F(SkeletonAnimationTest, TrackIndicesOutsideTheTrackRangeAreRefused)
{
    // Just outside both ends, far outside, and the int limits. The track list must stay empty,
    // because it grows to the index plus one: the highest allowed index, 1023, gives the 1024
    // entries checked at the end.
    for (const int index : {-1, -1000, 1024, 1000000000, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()}) {
        SCOPED_TRACE(index);
        capture.clear();
        EXPECT_EQ(node->setAnimation(index, "walk", true), nullptr);
        EXPECT_EQ(node->addAnimation(index, "walk", true, 0), nullptr);
        const auto lines = capture.lines();
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].level, ax::LogLevel::Warn);
        EXPECT_EQ(lines[0].text, fmt::format("[SkeletonAnimation] track index {} is outside 0 to 1023\n", index));
        EXPECT_TRUE(node->getState()->getTracks().empty());
    }
    EXPECT_NE(node->setAnimation(1023, "walk", true), nullptr);
    EXPECT_NE(node->addAnimation(1023, "run", true, 0), nullptr);
    EXPECT_EQ(node->getState()->getTracks().size(), 1024u);
}

TEST_F(SkeletonAnimationTest, ATimeScaleOfZeroHoldsTheStateButWorldTransformsAreStillRecomputed)
{
    node->setTimeScale(0);
    TrackEntry* walk = node->setAnimation(0, "walk", true);
    node->update(0.5f);
    EXPECT_EQ(walk->getTrackTime(), 0);
    EXPECT_NEAR(armRotation(), 0, 1e-3);

    // The arm sits at the root's origin, so its world x becomes 7 only if the transforms are
    // worked out again while the state stands still.
    node->findBone("root")->setX(7);
    node->update(0.5f);
    EXPECT_EQ(walk->getTrackTime(), 0);
    EXPECT_FLOAT_EQ(node->findBone("arm")->getWorldX(), 7);
}

TEST_F(SkeletonAnimationTest, UpdateListenersBracketTheUpdateAndATimeScaleChangedInThePreListenerCountsNextFrame)
{
    TrackEntry* walk = node->setAnimation(0, "walk", true);
    std::vector<std::string> calls;
    node->setPreUpdateListener([&](SkeletonAnimation* self) {
        calls.push_back(fmt::format("pre {:.2f}", walk->getTrackTime()));
        self->setTimeScale(2);
    });
    node->setPostUpdateListener([&](SkeletonAnimation*) { calls.push_back(fmt::format("post {:.1f}", armRotation())); });
    // The first step still runs at scale 1: 0.25 seconds, 22.5 degrees. The second runs at 2 and
    // adds 0.5, so the track is at 0.75 and the arm at 67.5. The pre listener prints the track
    // time before the step, the post listener the pose after it.
    node->update(0.25f);
    node->update(0.25f);
    const std::vector<std::string> expected = {"pre 0.00", "post 22.5", "pre 0.25", "post 67.5"};
    EXPECT_EQ(calls, expected);
}

TEST_F(SkeletonAnimationTest, TheFirstDrawShowsTheFirstPoseOfTheAnimationsSetBeforeIt)
{
    node->setAnimation(0, "run", true);
    EXPECT_NEAR(armRotation(), 0, 1e-3) << "the setup pose until something updates";
    // No update came first, so the draw has to apply the state itself.
    node->draw(director->getRenderer(), ax::Mat4(), 0);
    EXPECT_NEAR(armRotation(), 30, 1e-3);
}

TEST_F(SkeletonAnimationTest, TheNodeUpdatesEveryFrameOnlyWhileItIsInTheRunningScene)
{
    auto* scene = ax::Scene::create();
    director->runWithScene(scene);
    // One pass of the main loop makes the scene the running one, so that adding the node
    // afterwards enters it and starts its updates.
    director->mainLoop();
    TrackEntry* walk = node->setAnimation(0, "walk", true);
    scene->addChild(node);
    director->getScheduler()->update(0.25f);
    EXPECT_FLOAT_EQ(walk->getTrackTime(), 0.25f);
    node->removeFromParent();
    director->getScheduler()->update(0.25f);
    EXPECT_FLOAT_EQ(walk->getTrackTime(), 0.25f);
}

}
}
