/*
 * Checks which frame a sprite shows as an animation plays, loops, reverses and ends, and which
 * frames are announced as events. A helper builds frames from a list of delay units, and the
 * fixture owns the sprite and finds the shown frame among them. Tests feed frame times to the
 * harness and compare the index after each step or at chosen moments. A frame lasts its units
 * times the delay per unit, so most expected times follow from the unit lists.
 */
#include <gtest/gtest.h>

#include <vector>

#include "2d/Animation.h"
#include "2d/AnimationFrame.h"
#include "2d/sprites/Sprite.h"
#include "2d/sprites/SpriteFrame.h"
#include "base/actions/Animate.h"
#include "base/Director.h"
#include "base/events/EventCustom.h"
#include "base/events/EventDispatcher.h"
#include "support/ActionFrames.h"
#include "support/LogCapture.h"

namespace {

using ax::Animate;
using ax::Animation;
using ax::AnimationFrame;
using ax::SpriteFrame;
using ax::test::ActionFrames;

// Frames with the given delay units, the second one carrying user information.
struct FrameSet {
    // Each rectangle starts at x equal to the frame's index, which lets a cloned frame be
    // recognised although its pointer differs. The vectors hold plain pointers and retain nothing.
    explicit FrameSet(const std::vector<float>& units)
    {
        ax::ValueMap info;
        info["hit"] = ax::Value(true);
        for (size_t i = 0; i < units.size(); ++i) {
            sprites.push_back(SpriteFrame::createWithTexture(nullptr, {float(i), 0, 1, 1}, false, {}, {}));
            frames.push_back(AnimationFrame::create(sprites.back(), units[i], i == 1 ? info : ax::ValueMap()));
        }
    }

    Animation* animation(float delayPerUnit, uint32_t loops) const
    {
        return Animation::createWithAnimationFrames(frames, delayPerUnit, loops);
    }

    std::vector<SpriteFrame*> sprites;
    std::vector<AnimationFrame*> frames;
};

class AnimateFrames : public testing::Test {
protected:
    void SetUp() override
    {
        sprite = ax::Sprite::create();
        // Keeps the sprite alive for the whole test, independent of the autorelease pool.
        sprite->retain();
    }
    void TearDown() override
    {
        // Removing the actions first ends the manager's hold on the sprite before the fixture
        // releases it.
        harness.manager.removeTargetActions(sprite);
        sprite->release();
    }

    // Index of the frame the sprite shows, -1 for another one.
    int shown(const FrameSet& set) const
    {
        for (size_t i = 0; i < set.sprites.size(); ++i) {
            // Compares pointers, not contents, so a clone of a frame counts as another one.
            if (sprite->getSpriteFrame() == set.sprites[i])
                return int(i);
        }
        return -1;
    }

    ActionFrames harness;
    ax::Sprite* sprite = nullptr;
};

TEST_F(AnimateFrames, FramesStartAtTheirShareOfEachLoop)
{
    FrameSet set({1.0f, 1.0f, 2.0f});
    Animate* animate = Animate::create(set.animation(0.25f, 2));
    ASSERT_NE(animate, nullptr);
    // The units add up to 4, so one loop takes 4 * 0.25 = 1 second and two loops take 2. Within a
    // loop the frames start at 0, 0.25 and 0.5.
    EXPECT_FLOAT_EQ(animate->getDuration(), 2.0f);
    harness.run(animate, sprite);

    struct Step {
        float dt;
        int frame;
    };
    // The running times are 0, 0.2, 0.25, 0.5, 1, 1.25 and 2. At 1 the second loop begins with
    // frame 0, while at 2 the animation is over and stays on its last frame instead of wrapping
    // round.
    const Step steps[] = {{0.0f, 0}, {0.2f, 0}, {0.05f, 1}, {0.25f, 2}, {0.5f, 0}, {0.25f, 1}, {0.75f, 2}};
    for (const Step& step : steps) {
        harness.frames({step.dt});
        EXPECT_EQ(shown(set), step.frame) << "after " << step.dt;
    }
    EXPECT_EQ(harness.manager.countTargetActions(sprite), 0u);
}

TEST_F(AnimateFrames, EndlessAnimationRepeatsItsLoopUntilStopped)
{
    FrameSet set({1.0f, 1.0f});
    // The largest uint32_t as loop count means endless.
    Animate* animate = Animate::create(set.animation(0.5f, 0xFFFFFFFFu));
    ASSERT_NE(animate, nullptr);
    // One loop long, however many loops were asked for.
    EXPECT_FLOAT_EQ(animate->getDuration(), 1.0f);
    harness.run(animate, sprite);
    struct Step {
        float dt;
        int frame;
    };
    // Frame times past many loops land in the right place of the current loop.
    const Step steps[] = {{0.0f, 0}, {0.6f, 1}, {0.5f, 0}, {0.5f, 1}, {1000.2f, 1}, {0.3f, 0}};
    // The running times 0.6, 1.1, 1.6, 1001.8 and 1002.1 leave 0.6, 0.1, 0.6, 0.8 and 0.1 within
    // the one-second loop. Remainders from 0.5 upwards show frame 1.
    for (const Step& step : steps) {
        harness.frames({step.dt});
        EXPECT_EQ(shown(set), step.frame) << "after " << step.dt;
    }
    EXPECT_EQ(harness.manager.countTargetActions(sprite), 1u);
    EXPECT_FALSE(animate->isDone());
    Animate* backwards = animate->reverse();
    ASSERT_NE(backwards, nullptr);
    EXPECT_TRUE(backwards->getAnimation()->isEndless());
}

TEST_F(AnimateFrames, OnlyFramesWithUserInformationAreAnnounced)
{
    FrameSet set({1.0f, 1.0f, 1.0f});
    ax::EventDispatcher* dispatcher = ax::Director::getInstance()->getEventDispatcher();
    dispatcher->setEnabled(true);
    std::vector<int> announced;
    dispatcher->addCustomEventListener("CCAnimationFrameDisplayedNotification", [&](ax::EventCustom* event) {
        const auto* info = static_cast<const Animate::FrameDisplayedInfo*>(event->getUserData());
        EXPECT_EQ(info->target, sprite);
        EXPECT_TRUE(info->frameUserInfo->at("hit").asBool());
        // Looking up the shown frame inside the listener also proves that the sprite already has
        // the new frame when the event goes out.
        announced.push_back(shown(set));
    });
    harness.run(Animate::create(set.animation(0.1f, 1)), sprite);
    harness.frames({0.0f, 0.1f, 0.1f, 0.1f});
    EXPECT_EQ(announced, (std::vector<int>{1}));
    // The listener captures locals by reference and the dispatcher belongs to the shared Director,
    // so it must not outlive the test.
    dispatcher->removeCustomEventListeners("CCAnimationFrameDisplayedNotification");
}

TEST_F(AnimateFrames, RestoreFlagPutsThePreviousFrameBackAndBlendingSurvives)
{
    FrameSet set({1.0f, 1.0f});
    SpriteFrame* original = SpriteFrame::createWithTexture(nullptr, {9, 9, 1, 1}, false, {}, {});
    sprite->setSpriteFrame(original);
    sprite->setBlendFunc(ax::BlendFunc::ALPHA_NON_PREMULTIPLIED);
    Animation* animation = set.animation(0.1f, 1);
    animation->setRestoreOriginalFrame(true);
    harness.run(Animate::create(animation), sprite);

    // At 0.1 of 0.2 seconds the second frame is showing. The next 0.1 ends the animation, and only
    // then does the earlier frame come back.
    harness.frames({0.0f, 0.1f});
    EXPECT_EQ(shown(set), 1);
    harness.frames({0.1f});
    EXPECT_EQ(sprite->getSpriteFrame(), original);
    EXPECT_EQ(sprite->getBlendFunc(), ax::BlendFunc::ALPHA_NON_PREMULTIPLIED);
}

TEST_F(AnimateFrames, AnimationWithoutDelayShowsEveryFrameAtOnce)
{
    FrameSet set({0.0f, 0.0f, 0.0f});
    // All units are 0, so the duration is 0 whatever the delay per unit. A single step goes
    // through the three frames, stops at the last and finishes the action.
    harness.run(Animate::create(set.animation(0.1f, 1)), sprite);
    harness.frames({0.016f});
    EXPECT_EQ(shown(set), 2);
    EXPECT_EQ(harness.manager.countTargetActions(sprite), 0u);
}

TEST_F(AnimateFrames, ReversePlaysClonesOfTheFramesBackwards)
{
    FrameSet set({1.0f, 1.0f, 2.0f});
    Animate* reversed = Animate::create(set.animation(0.25f, 1))->reverse();
    ASSERT_NE(reversed, nullptr);
    const auto& frames = reversed->getAnimation()->getFrames();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_FLOAT_EQ(frames[0]->getDelayUnits(), 2.0f);
    // The reversed animation holds clones, so pointers differ and the rectangle's x tells which
    // original a frame came from.
    EXPECT_NE(frames[0]->getSpriteFrame(), set.sprites[2]);
    EXPECT_FLOAT_EQ(frames[0]->getSpriteFrame()->getRectInPixels().origin.x, 2.0f);
    EXPECT_FLOAT_EQ(frames[2]->getSpriteFrame()->getRectInPixels().origin.x, 0.0f);

    harness.run(reversed, sprite);
    // The former last frame now comes first and lasts 2 * 0.25 = 0.5 seconds, so at 0.5 the clone
    // of frame 1 takes over.
    harness.frames({0.0f, 0.5f});
    EXPECT_FLOAT_EQ(sprite->getSpriteFrame()->getRectInPixels().origin.x, 1.0f);
}

TEST_F(AnimateFrames, WrongTargetKindAndMissingAnimationAreLogged)
{
    ax::test::LogCapture capture;
    EXPECT_EQ(Animate::create(nullptr), nullptr);
    EXPECT_TRUE(capture.contains("Animate::initWithAnimation: argument Animation must be non-nullptr"));

    FrameSet set({1.0f});
    // Runs on the harness's plain node. The mismatch is logged, and the action still ends and is
    // removed after its 0.1 seconds.
    harness.run(Animate::create(set.animation(0.1f, 1)));
    harness.frames({0.0f, 0.1f});
    EXPECT_TRUE(capture.contains("[Animate] Target is not a sprite"));
    EXPECT_EQ(harness.manager.countAllActions(), 0u);
}

}
