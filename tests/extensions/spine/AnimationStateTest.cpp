/*
 * Plays the animations of a small human skeleton and compares poses and events with worked-out
 * values. Two tests apply an Animation directly, while the others go through AnimationState, with
 * its tracks, queue, crossfades and listeners. The fixture hangs a Recorder on the state as its
 * renderer object, so that static listeners can find it and append what they hear. A test usually
 * plays something, advances with step() and compares the list from take(), which also empties the
 * record for the next phase.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SpineFixtures.h"
#include "spine/runtime/Animation.h"
#include "spine/runtime/AnimationState.h"
#include "spine/runtime/AnimationStateData.h"
#include "spine/runtime/Bone.h"
#include "spine/runtime/Event.h"
#include "spine/runtime/Skeleton.h"
#include "spine/runtime/Slot.h"
#include "spine/runtime/SlotData.h"

namespace spine::test {
namespace {

// Holds copies of names and values instead of pointers, because an entry may be freed after its
// Dispose event while the test still compares the record.
struct Delivered {
    EventType type;
    std::string animation;
    std::string event;
    int intValue;
    bool fromEntryListener;

    bool operator==(const Delivered&) const = default;
};

// Lets the test framework print readable lists when a comparison fails. The type appears as its
// number.
std::ostream& operator<<(std::ostream& out, const Delivered& d)
{
    return out << static_cast<int>(d.type) << ":" << d.animation << ":" << d.event << ":" << d.intValue << (d.fromEntryListener ? "(entry)" : "");
}

// Records what the state delivers; reached through the state's renderer object.
struct Recorder {
    std::vector<Delivered> delivered;
    // Called from inside the listener, as the game's callbacks may do.
    void (*onComplete)(AnimationState&) = nullptr;
    // Also receives the entry that started, so a test can react to one animation and leave others
    // alone.
    void (*onStart)(AnimationState&, TrackEntry&) = nullptr;

    static void stateListener(AnimationState* state, EventType type, TrackEntry* entry, Event* event)
    {
        // The cast is unchecked: the renderer object has to be a Recorder before the first event
        // arrives, which the fixture's constructor sees to.
        auto& recorder = *static_cast<Recorder*>(state->getRendererObject());
        // Recorded before the callbacks run, so that events they cause come later in the list than
        // the event that caused them.
        recorder.record(type, entry, event, false);
        if (type == EventType::Complete && recorder.onComplete)
            recorder.onComplete(*state);
        if (type == EventType::Start && recorder.onStart)
            recorder.onStart(*state, *entry);
    }
    static void entryListener(AnimationState* state, EventType type, TrackEntry* entry, Event* event)
    {
        static_cast<Recorder*>(state->getRendererObject())->record(type, entry, event, true);
    }
    void record(EventType type, TrackEntry* entry, Event* event, bool fromEntry)
    {
        // Only the Event type carries an event object. For the others it is null, and the record
        // gets an empty name and 0.
        delivered.push_back({type, entry->getAnimation()->getName(), event ? event->getData().getName() : "",
            event ? event->getIntValue() : 0, fromEntry});
    }
    // Returns what the state listener heard and clears the whole record, including the entry
    // listener's items, which are left out of the result. A test that needs those reads the
    // delivered field directly.
    std::vector<Delivered> take()
    {
        std::vector<Delivered> result;
        for (const auto& d : delivered)
            if (!d.fromEntryListener)
                result.push_back(d);
        delivered.clear();
        return result;
    }
};

class AnimationStateTest : public testing::Test {
protected:
    AnimationStateTest() : skeleton(*fixture.data), stateData(fixture.data.get()), state(std::make_unique<AnimationState>(&stateData))
    {
        state->setRendererObject(&recorder);
        state->setListener(Recorder::stateListener);
    }

    // Advances by delta seconds, poses the skeleton, then computes world transforms from that
    // pose. A step of 0 applies a new entry at its very start, so that later steps continue from
    // there.
    void step(float delta)
    {
        state->update(delta);
        state->apply(skeleton);
        skeleton.updateWorldTransform(Physics::Update);
    }
    float rotation(const char* bone) const { return skeleton.findBone(bone)->getRotation(); }

    // Members are built in this order and destroyed in reverse. The skeleton and the mix data need
    // the fixture's data, and the state points to the mix data and the recorder, so it is declared
    // last and goes first.
    HumanFixture fixture;
    Skeleton skeleton;
    AnimationStateData stateData;
    Recorder recorder;
    std::unique_ptr<AnimationState> state;
};

// Builds an expected record. The listener flag is false because take() returns only what the state
// listener heard.
Delivered of(EventType type, const char* animation, const char* event = "", int intValue = 0)
{
    return {type, animation, event, intValue, false};
}

// For tests without the fixture class. Inside the fixture, the member of the same name hides this
// one.
float rotation(const Skeleton& skeleton, const char* bone)
{
    return skeleton.findBone(bone)->getRotation();
}

TEST(Animation, TimelinesSampledAtChosenTimes)
{
    HumanFixture fixture;
    Skeleton skeleton(*fixture.data);
    const Animation& walk = *fixture.data->findAnimation("walk");
    // Each sample starts from the setup pose and applies the animation at full weight, so no
    // sample depends on the one before. The null event list means that events are not collected.
    auto poseAt = [&](const Animation& animation, float time) {
        skeleton.setToSetupPose();
        animation.apply(skeleton, -1, time, false, nullptr, 1, MixBlend::Setup, MixDirection::In);
    };

    // Linear rotation on top of the setup rotation of 90.
    poseAt(walk, 0.5f);
    // Walk turns the torso by 90 degrees in one second, so half a second adds 45.
    EXPECT_FLOAT_EQ(rotation(skeleton, "torso"), 135);
    // Stepped: the first key holds until the second.
    poseAt(walk, 0.25f);
    EXPECT_FLOAT_EQ(skeleton.findBone("hip")->getX(), 5);
    poseAt(walk, 0.5f);
    // The second key lies at 0.5, and its value already counts at exactly that time.
    EXPECT_FLOAT_EQ(skeleton.findBone("hip")->getX(), 15);
    EXPECT_FLOAT_EQ(skeleton.findBone("hip")->getY(), 12);

    // An ease-in-out curve: half way at half time, behind the straight line before it.
    poseAt(walk, 0.5f);
    EXPECT_NEAR(rotation(skeleton, "tool"), 35, 1e-3);
    poseAt(walk, 0.25f);
    // The tool goes from 30 to 40 degrees. A straight line would have added 2.5 by now, so an
    // eased curve has to stay below that, yet above zero.
    const float early = rotation(skeleton, "tool") - 30;
    EXPECT_GT(early, 0.1f);
    EXPECT_LT(early, 2.0f);
    poseAt(walk, 1.0f);
    EXPECT_FLOAT_EQ(rotation(skeleton, "tool"), 40);

    // Colour, attachment and draw order keys.
    Slot& head = *skeleton.findSlot("character-head");
    poseAt(walk, 0.5f);
    // Red falls from 1 to 0 over the second, so it is half way here.
    EXPECT_FLOAT_EQ(head.getColor().r, 0.5f);
    EXPECT_FLOAT_EQ(head.getColor().a, 0.5f);
    EXPECT_EQ(skeleton.findSlot("tool")->getAttachment(), nullptr);
    const std::vector<std::string> moved{"character-head", "character-hand", "character-torso", "tool", "tool-glow", "clip"};
    std::vector<std::string> order;
    for (Slot* slot : skeleton.getDrawOrder())
        order.push_back(slot->getData().getName());
    EXPECT_EQ(order, moved);
    poseAt(walk, 0.25f);
    EXPECT_NE(skeleton.findSlot("tool")->getAttachment(), nullptr);
    // Before its key the order is that of the setup pose, with the torso drawn first.
    EXPECT_EQ(skeleton.getDrawOrder()[0]->getData().getName(), "character-torso");

    // Light and dark colour together; shear and scale relative to the setup pose.
    poseAt(*fixture.data->findAnimation("run"), 0);
    Slot& glow = *skeleton.findSlot("tool-glow");
    EXPECT_EQ(glow.getColor(), (Color{1, 1, 1, 1}));
    EXPECT_EQ(glow.getDarkColor(), (Color{0, 0, 1, 1}));
    poseAt(*fixture.data->findAnimation("idle-1"), 0);
    EXPECT_FLOAT_EQ(skeleton.findBone("torso")->getShearX(), 10);
    EXPECT_FLOAT_EQ(skeleton.findBone("torso")->getScaleX(), 2);
    EXPECT_FLOAT_EQ(skeleton.findBone("torso")->getScaleY(), 1);
}

TEST_F(AnimationStateTest, EventsFireInTimeOrderWithTheirKinds)
{
    TrackEntry* walk = state->setAnimation(0, "walk", true);
    ASSERT_TRUE(walk);
    // Set after setAnimation() has delivered Start, so this listener does not hear Start.
    walk->setListener(Recorder::entryListener);
    EXPECT_EQ(recorder.take(), (std::vector<Delivered>{of(EventType::Start, "walk")}));

    // Applies time 0, then five quarters bring the track to 1.25 s. That is one full pass of the
    // one-second walk and a quarter of the next, so the first footstep comes a second time, after
    // Complete.
    step(0);
    for (int i = 0; i < 5; ++i)
        step(0.25f);
    EXPECT_EQ(recorder.take(), (std::vector<Delivered>{of(EventType::Event, "walk", "footstep", 0), of(EventType::Event, "walk", "footstep", 2),
                                   of(EventType::Complete, "walk"), of(EventType::Event, "walk", "footstep", 0)}));

    // Without a mix the old entry ends after the new one has been applied once.
    state->setAnimation(0, "run", true);
    EXPECT_EQ(recorder.take(), (std::vector<Delivered>{of(EventType::Interrupt, "walk"), of(EventType::Start, "run")}));
    step(0.25f);
    step(0.25f);
    // Two quarters are the whole half second of run, so its swing and Complete follow the end of
    // walk.
    EXPECT_EQ(recorder.take(), (std::vector<Delivered>{of(EventType::End, "walk"), of(EventType::Dispose, "walk"),
                                   of(EventType::Event, "run", "swing"), of(EventType::Complete, "run")}));

    // The kinds are numbered as the skeleton node dispatches them.
    EXPECT_EQ(static_cast<int>(EventType::Start), 0);
    EXPECT_EQ(static_cast<int>(EventType::Complete), 3);
    EXPECT_EQ(static_cast<int>(EventType::Event), 5);
}

TEST_F(AnimationStateTest, EntryListenerHearsItsOwnEntryFirst)
{
    TrackEntry* walk = state->setAnimation(0, "walk", false);
    walk->setListener(Recorder::entryListener);
    step(0);
    step(0.3f);
    // Start reached only the state listener. The footstep reached both, which makes three records.
    ASSERT_EQ(recorder.delivered.size(), 3u);
    EXPECT_TRUE(recorder.delivered[1].fromEntryListener);
    EXPECT_FALSE(recorder.delivered[2].fromEntryListener);
    EXPECT_EQ(recorder.delivered[1].event, "footstep");
}

TEST_F(AnimationStateTest, CrossfadeBlendsLinearlyOverTheMixDurationAndEndsTheOldEntry)
{
    ASSERT_TRUE(stateData.setMix("walk", "run", 0.4f));
    state->setAnimation(0, "walk", true);
    // Walk has to be applied before it is replaced. An entry that was never applied is dropped
    // without a crossfade.
    step(0.5f);
    EXPECT_FLOAT_EQ(rotation("torso"), 135);

    state->setAnimation(0, "run", true);
    recorder.take();
    step(0.2f);
    // Half way: walk at 0.7 s (153) and run (120) weigh the same; keys only walk has fade to setup.
    EXPECT_NEAR(rotation("torso"), 136.5f, 1e-3);
    // Walk holds the hip at (15, 12) and the setup pose has it at (5, 10), so half of each gives
    // 10 and 11.
    EXPECT_NEAR(skeleton.findBone("hip")->getX(), 10, 1e-4);
    EXPECT_NEAR(skeleton.findBone("hip")->getY(), 11, 1e-4);
    // Walk's red at 0.7 s is 0.3. Averaged with the setup value of 1, this gives 0.65.
    EXPECT_NEAR(skeleton.findSlot("character-head")->getColor().r, 1 - 0.7f / 2, 1e-4);

    step(0.1f);
    // 0.3 of 0.4 s has passed, so run weighs three quarters. Walk, still advancing, is at 0.8 s
    // and 162 degrees and adds its last quarter, which gives 130.5.
    EXPECT_NEAR(rotation("torso"), 120 + (162 - 120) * 0.25f, 1e-3);
    step(0.1f);
    EXPECT_NEAR(rotation("torso"), 120, 1e-4);
    EXPECT_NEAR(skeleton.findBone("hip")->getX(), 5, 1e-4);
    // The mix has just reached its full length, but the old entry stays linked until the next
    // step, so no End event has come yet.
    EXPECT_TRUE(recorder.take().empty());
    step(0.1f);
    // Run has now played for half a second, its whole length.
    EXPECT_EQ(recorder.take(), (std::vector<Delivered>{of(EventType::End, "walk"), of(EventType::Dispose, "walk"),
                                   of(EventType::Event, "run", "swing"), of(EventType::Complete, "run")}));
    EXPECT_EQ(state->getCurrent(0)->getMixingFrom(), nullptr);
    EXPECT_NEAR(rotation("torso"), 120, 1e-4);
}

TEST(Animation, PartialRotationMixesTurnTheShorterWay)
{
    HumanFixture fixture;
    Skeleton skeleton(*fixture.data);
    // Run keys the torso at 90 + 30 = 120; from -200 (that is 160) the short way is 40 degrees back.
    skeleton.findBone("torso")->setRotation(-200);
    // The plain difference is 320 degrees, which wraps to -40. Half of that gives -220, and the
    // result is not brought back into a 0 to 360 range.
    fixture.data->findAnimation("run")->apply(skeleton, -1, 0, false, nullptr, 0.5f, MixBlend::Replace, MixDirection::In);
    EXPECT_NEAR(rotation(skeleton, "torso"), -220, 1e-3);
}

TEST_F(AnimationStateTest, QueuedEntryStartsOnceThePreviousTrackTimePassesItsDelay)
{
    state->setAnimation(0, "walk", false);
    TrackEntry* run = state->addAnimation(0, "run", true, 0.5f);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->getDelay(), 0.5f);
    step(0);
    step(0.25f);
    step(0.25f);
    // The track time is now exactly 0.5, and reaching the delay is not yet passing it.
    EXPECT_EQ(state->getCurrent(0)->getAnimation()->getName(), "walk");
    step(0.25f);
    ASSERT_EQ(state->getCurrent(0), run);
    // The track stood at 0.75 when run took over. The 0.25 beyond the delay goes to run, so no
    // time is lost at the change.
    EXPECT_FLOAT_EQ(run->getTrackTime(), 0.25f);
    EXPECT_FLOAT_EQ(rotation("torso"), 120);
    // Items 0 and 1 are the start of walk and its first footstep.
    EXPECT_EQ(recorder.take()[2], of(EventType::Interrupt, "walk"));
}

TEST_F(AnimationStateTest, DelayOfZeroOrLessCountsFromTheEndOfThePreviousEntryLessTheMix)
{
    struct Case {
        float delay;
        float mix;
        bool loop;
        float expected;
    };
    // Walk lasts one second. A positive delay is used as it is, so 2 stays 2 even with a mix.
    // Otherwise the delay is added to the end of walk less the mix: 1 - 0.4 = 0.6, and 1 - 0.25 =
    // 0.75. For -5 the sum is -4, which is raised to 0. A looping walk counts to the end of its
    // present pass, here 1.
    const Case cases[] = {
        {0, 0, false, 1},
        {0, 0.4f, false, 0.6f},
        {-0.25f, 0, false, 0.75f},
        {2, 0.4f, false, 2},
        {-5, 0, false, 0},
        {0, 0, true, 1},
    };
    for (const auto& c : cases) {
        // Fresh data for each case, so that one default mix cannot carry over into the next.
        AnimationStateData data(fixture.data.get());
        data.setDefaultMix(c.mix);
        AnimationState local(&data);
        local.setAnimation(0, "walk", c.loop);
        EXPECT_FLOAT_EQ(local.addAnimation(0, "run", true, c.delay)->getDelay(), c.expected) << c.delay << " " << c.mix;
    }
}

TEST_F(AnimationStateTest, FirstEntryOnAnEmptyTrackWaitsForItsDelay)
{
    // On an empty track the entry becomes current at once and the delay only holds back its pose.
    // The torso therefore stays at its setup 90 until the delay has passed.
    state->addAnimation(0, "run", true, 0.5f);
    step(0.25f);
    EXPECT_FLOAT_EQ(rotation("torso"), 90);
    step(0.5f);
    EXPECT_FLOAT_EQ(rotation("torso"), 120);
}

TEST_F(AnimationStateTest, MissingAnimationNamesGiveNullAndChangeNothing)
{
    TrackEntry* walk = state->setAnimation(0, "walk", true);
    EXPECT_EQ(state->setAnimation(0, "fly", true), nullptr);
    EXPECT_EQ(state->addAnimation(0, "fly", true, 0), nullptr);
    EXPECT_EQ(state->getCurrent(0), walk);
    EXPECT_FALSE(stateData.setMix("walk", "fly", 1));
    EXPECT_FALSE(stateData.setMix("fly", "walk", 1));
    // With null as the target no pair can match, so the default mix of 0 is returned.
    EXPECT_EQ(stateData.getMix(fixture.data->findAnimation("walk"), nullptr), 0);
}

TEST_F(AnimationStateTest, ReplacingAnEntryThatWasNeverAppliedDisposesItWithoutAMix)
{
    stateData.setDefaultMix(1);
    state->setAnimation(0, "walk", true);
    TrackEntry* run = state->setAnimation(0, "run", true);
    // The default mix of one second would call for a crossfade, but no step has run, so walk has
    // left no pose to fade from.
    EXPECT_EQ(run->getMixingFrom(), nullptr);
    EXPECT_EQ(recorder.take(), (std::vector<Delivered>{of(EventType::Start, "walk"), of(EventType::Interrupt, "walk"),
                                   of(EventType::End, "walk"), of(EventType::Dispose, "walk"), of(EventType::Start, "run")}));
}

TEST_F(AnimationStateTest, ListenerMaySetAnimationsWhileEventsAreDelivered)
{
    // Run loops and completes too, so the name check keeps the callback from restarting it each
    // time.
    recorder.onComplete = [](AnimationState& s) {
        if (s.getCurrent(0)->getAnimation()->getName() == "walk")
            s.setAnimation(0, "run", true);
    };
    state->setAnimation(0, "walk", false);
    step(0);
    step(1);
    const auto delivered = recorder.take();
    ASSERT_GE(delivered.size(), 5u);
    // Items 0 to 2 are the start of walk and its two footsteps. The interrupt caused by the
    // callback is queued behind the Complete event that triggered it.
    EXPECT_EQ(delivered[3], of(EventType::Complete, "walk"));
    EXPECT_EQ(delivered[4], of(EventType::Interrupt, "walk"));
    EXPECT_EQ(state->getCurrent(0)->getAnimation()->getName(), "run");
    // Moves on past the swap, so that walk is ended while run plays.
    step(0.1f);
    step(0.1f);
}

TEST_F(AnimationStateTest, StartListenerReplacingTheNewEntryLeavesTheReturnedEntryReadable)
{
    // The listener swaps "walk" for "run" as soon as it starts, as a game's state machine may.
    recorder.onStart = [](AnimationState& s, TrackEntry& entry) {
        if (entry.getAnimation()->getName() == "walk")
            s.setAnimation(0, "run", true);
    };
    const float walkDuration = fixture.data->findAnimation("walk")->getDuration();
    struct Case {
        const char* name;
        TrackEntry* (*play)(AnimationState&);
    };
    const Case cases[] = {
        {"added to an empty track", [](AnimationState& s) { return s.addAnimation(0, "walk", false, 0.5f); }},
        {"set on an empty track", [](AnimationState& s) { return s.setAnimation(0, "walk", false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case with an empty track. The events this causes belong to the previous case
        // and are thrown away.
        state->clearTracks();
        recorder.take();
        TrackEntry* walk = c.play(*state);
        ASSERT_NE(walk, nullptr);
        // By now walk has been replaced and its Dispose event delivered, all inside the call that
        // returned it. Its fields still have to be readable for the caller.
        EXPECT_FLOAT_EQ(walk->getAnimationEnd(), walkDuration);
        EXPECT_EQ(walk->getAnimation()->getName(), "walk");
        // The swap comes from within walk's Start, so run's own Start is queued after everything
        // that winds walk up.
        EXPECT_EQ(recorder.take(), (std::vector<Delivered>{of(EventType::Start, "walk"), of(EventType::Interrupt, "walk"),
                                       of(EventType::End, "walk"), of(EventType::Dispose, "walk"), of(EventType::Start, "run")}));
        ASSERT_NE(state->getCurrent(0), nullptr);
        EXPECT_EQ(state->getCurrent(0)->getAnimation()->getName(), "run");
        step(0.1f);
        step(0.1f);
    }
}

TEST_F(AnimationStateTest, ClearingATrackEndsEveryEntryOnItAndDisposesQueuedOnes)
{
    stateData.setDefaultMix(1);
    state->setAnimation(0, "walk", true);
    // Applies walk once, so that run fades in from it and the track holds three kinds of entry:
    // current, queued and fading out.
    step(0.1f);
    state->setAnimation(0, "run", true);
    state->addAnimation(0, "idle-1", true, 0);
    step(0.1f);
    recorder.take();
    state->clearTrack(0);
    // The current entry goes first, then the queue, then the one fading out. The queued entry
    // never started, so it gets Dispose without End.
    EXPECT_EQ(recorder.take(), (std::vector<Delivered>{of(EventType::End, "run"), of(EventType::Dispose, "run"),
                                   of(EventType::Dispose, "idle-1"), of(EventType::End, "walk"), of(EventType::Dispose, "walk")}));
    EXPECT_EQ(state->getCurrent(0), nullptr);
    // With no entry left, apply() reports that it posed nothing.
    EXPECT_FALSE(state->apply(skeleton));
}

// walk -> walk -> run -> walk: the oldest walk holds "hip" until run, which lacks it, has mixed in. When the
// last walk cuts in at once, run ends and is freed while that hold still names it.
TEST_F(AnimationStateTest, AnEntryThatEndsInTheMiddleOfAChainIsNoLongerReadByTheHoldsThatNamedIt)
{
    ASSERT_TRUE(stateData.setMix("walk", "walk", 1));
    // No mix is set from run to walk, so that change takes 0 seconds and the last walk ends run at
    // once.
    ASSERT_TRUE(stateData.setMix("walk", "run", 1));
    state->setAnimation(0, "walk", true);
    step(0.1f);
    state->setAnimation(0, "walk", true);
    step(0.1f);
    state->setAnimation(0, "run", true);
    step(0.1f);
    state->setAnimation(0, "walk", true);
    recorder.take();
    for (int i = 0; i < 4; ++i)
        step(0.1f);
    // The chain falls in one entry per update, run first; the sanitizer sees any read of it after that.
    const auto delivered = recorder.take();
    ASSERT_GE(delivered.size(), 2u);
    EXPECT_EQ(delivered[0], of(EventType::End, "run"));
    EXPECT_EQ(delivered[1], of(EventType::Dispose, "run"));
    EXPECT_EQ(state->getCurrent(0)->getMixingFrom(), nullptr);
}

TEST_F(AnimationStateTest, DestroyingTheStateFreesLiveEntriesWithoutEvents)
{
    stateData.setDefaultMix(1);
    state->setAnimation(0, "walk", true);
    step(0.1f);
    state->setAnimation(0, "run", true);
    state->addAnimation(0, "idle-1", true, 0);
    // Track 1 stays empty, so destruction also has to cope with a gap between used tracks.
    state->setAnimation(2, "walk", true);
    recorder.take();
    state.reset();
    // Reads the raw record, because take() would leave out anything heard by an entry listener.
    EXPECT_TRUE(recorder.delivered.empty());
}

TEST_F(AnimationStateTest, TrackEntryTimes)
{
    TrackEntry* walk = state->setAnimation(0, "walk", true);
    step(2.25f);
    EXPECT_FLOAT_EQ(walk->getAnimationTime(), 0.25f);
    // Two passes are done, and the third ends at track time 3.
    EXPECT_FLOAT_EQ(walk->getTrackComplete(), 3);
    EXPECT_TRUE(walk->isComplete());
    // Without looping, the animation time stops at the end of the animation, 1. That end is
    // already behind, so the completion time becomes the track time itself, 2.25.
    walk->setLoop(false);
    EXPECT_FLOAT_EQ(walk->getAnimationTime(), 1);
    EXPECT_FLOAT_EQ(walk->getTrackComplete(), 2.25f);
}

}
}
