/*
 * Checks how animations compute their duration, how deep each kind of clone goes, which delays and
 * loop counts are accepted, and how the named cache holds its entries. Sprite frames are built
 * without a texture, so only their stored data is compared. Each test sets up its own ActionFrames
 * harness before it creates an object. The cache is a singleton, so its test destroys the instance
 * at the end to leave no entries behind.
 */
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "2d/Animation.h"
#include "2d/AnimationCache.h"
#include "2d/AnimationFrame.h"
#include "2d/sprites/SpriteFrame.h"
#include "support/ActionFrames.h"
#include "support/LogCapture.h"

namespace {

using ax::Animation;
using ax::AnimationCache;
using ax::AnimationFrame;
using ax::SpriteFrame;

// The x origin of the 8 x 8 rectangle is what tells one frame from another.
SpriteFrame* frameAt(float x)
{
    return SpriteFrame::createWithTexture(nullptr, {x, 0, 8, 8}, false, {}, {8, 8});
}

TEST(Animation, DurationIsTheDelayPerUnitTimesTheTotalUnits)
{
    ax::test::ActionFrames harness;
    Animation* even = Animation::createWithSpriteFrames({frameAt(0), frameAt(8), frameAt(16)}, 0.08f, 1);
    // Each sprite frame counts as one delay unit, so three frames at 0.08 last 0.24.
    EXPECT_FLOAT_EQ(even->getTotalDelayUnits(), 3.0f);
    EXPECT_FLOAT_EQ(even->getDuration(), 0.24f);

    Animation* uneven = Animation::createWithAnimationFrames(
        {AnimationFrame::create(frameAt(0), 1.0f, {}), AnimationFrame::create(frameAt(8), 2.0f, {}),
         AnimationFrame::create(frameAt(16), 0.5f, {})},
        0.1f, 1);
    // Units may be fractional: 1 + 2 + 0.5 = 3.5 units at 0.1 each give 0.35.
    EXPECT_FLOAT_EQ(uneven->getDuration(), 0.35f);
}

TEST(Animation, CloneSharesTheFrameObjectsAndKeepsTheSettings)
{
    ax::test::ActionFrames harness;
    Animation* animation = Animation::createWithSpriteFrames({frameAt(0), frameAt(8)}, 0.5f, 3);
    animation->setRestoreOriginalFrame(true);
    Animation* copy = animation->clone();
    ASSERT_EQ(copy->getFrames().size(), 2u);
    EXPECT_EQ(copy->getFrames()[0], animation->getFrames()[0]);
    EXPECT_EQ(copy->getLoops(), 3u);
    EXPECT_FLOAT_EQ(copy->getDelayPerUnit(), 0.5f);
    EXPECT_TRUE(copy->getRestoreOriginalFrame());
    // The frame list is copied but the frame objects are shared, so a delay changed through the
    // copy shows up in the original too.
    copy->getFrames()[1]->setDelayUnits(4.0f);
    EXPECT_FLOAT_EQ(animation->getFrames()[1]->getDelayUnits(), 4.0f);
}

TEST(AnimationFrame, CloneHoldsACloneOfTheSpriteFrameAndCopiesTheInfo)
{
    ax::test::ActionFrames harness;
    ax::ValueMap info;
    info["event"] = ax::Value("crack");
    AnimationFrame* frame = AnimationFrame::create(frameAt(16), 2.0f, info);
    AnimationFrame* copy = frame->clone();
    // One level down the clone is deeper: the sprite frame is a new object with the same
    // rectangle, not a shared pointer.
    EXPECT_NE(copy->getSpriteFrame(), frame->getSpriteFrame());
    EXPECT_FLOAT_EQ(copy->getSpriteFrame()->getRectInPixels().origin.x, 16.0f);
    EXPECT_FLOAT_EQ(copy->getDelayUnits(), 2.0f);
    EXPECT_EQ(copy->getUserInfo().at("event").asString(), "crack");
}

TEST(SpriteFrame, FreshFrameHasNoAnchorOrCentreAndItsCloneDropsTheAnchor)
{
    ax::test::ActionFrames harness;
    SpriteFrame* frame = SpriteFrame::createWithTexture(nullptr, {64, 32, 20, 10}, true, {1, 2}, {30, 20});
    EXPECT_FALSE(frame->hasAnchorPoint());
    EXPECT_FALSE(frame->hasCenterRect());
    // An anchor of (0, 0) still counts as set, so presence cannot be judged from the value being
    // zero.
    frame->setAnchorPoint({0, 0});
    EXPECT_TRUE(frame->hasAnchorPoint());

    SpriteFrame* copy = frame->clone();
    EXPECT_FALSE(copy->hasAnchorPoint());
    EXPECT_TRUE(copy->isRotated());
    EXPECT_FLOAT_EQ(copy->getRect().size.width, 20.0f);
    EXPECT_FLOAT_EQ(copy->getOffset().y, 2.0f);
    EXPECT_FLOAT_EQ(copy->getUntrimmedSize().width, 30.0f);
}


// Infinite and NaN delays, per unit or on a single frame, give a null animation and one log line
// each. Loop counts are never refused here: one above the limit is lowered to it and logged.
TEST(Animation, UnboundedInputIsRefusedOrBoundedSoTheDurationStaysFinite)
{
    ax::test::ActionFrames harness;
    ax::test::LogCapture log;
    const float infinite = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(Animation::createWithSpriteFrames({frameAt(0)}, infinite, 1), nullptr);
    EXPECT_EQ(Animation::createWithSpriteFrames({frameAt(0)}, nan, 1), nullptr);
    EXPECT_EQ(Animation::createWithAnimationFrames({AnimationFrame::create(frameAt(0), nan, {})}, 0.1f, 1), nullptr);
    EXPECT_EQ(log.lines().size(), 3u);

    log.clear();
    // The limit itself is accepted as it is, without a log line.
    EXPECT_EQ(Animation::createWithSpriteFrames({frameAt(0)}, 0.1f, Animation::kMaxLoops)->getLoops(),
              Animation::kMaxLoops);
    EXPECT_TRUE(log.empty());
    // The largest 32-bit count is stored as kMaxLoops yet still reports endless, and the clone
    // must carry that over. The single log line at the end shows that cloning does not log again.
    Animation* endless = Animation::createWithSpriteFrames({frameAt(0)}, 0.1f, 0xFFFFFFFFu);
    ASSERT_NE(endless, nullptr);
    EXPECT_EQ(endless->getLoops(), Animation::kMaxLoops);
    EXPECT_TRUE(endless->isEndless());
    EXPECT_TRUE(endless->clone()->isEndless());
    EXPECT_EQ(log.lines().size(), 1u);
}

TEST(AnimationCache, StoresReplacesAndForgetsNamedAnimations)
{
    ax::test::ActionFrames harness;
    AnimationCache* cache = AnimationCache::getInstance();
    EXPECT_EQ(cache->getAnimation("crack"), nullptr);
    Animation* first = Animation::createWithSpriteFrames({frameAt(0)}, 1.0f, 1);
    Animation* second = Animation::createWithSpriteFrames({frameAt(8)}, 1.0f, 1);
    // Taken before the first add, so the checks measure just the one reference the cache holds.
    // Replacing the entry under the same name must give it back.
    const uint32_t before = first->getReferenceCount();
    cache->addAnimation(first, "crack");
    EXPECT_EQ(first->getReferenceCount(), before + 1);
    cache->addAnimation(second, "crack");
    EXPECT_EQ(cache->getAnimation("crack"), second);
    EXPECT_EQ(first->getReferenceCount(), before);

    AnimationCache::destroyInstance();
    // Destroying the instance leaves the pointer held above stale, so from here on the instance is
    // fetched anew for each call.
    EXPECT_EQ(AnimationCache::getInstance()->getAnimation("crack"), nullptr);
    AnimationCache::getInstance()->addAnimation(second, "crack");
    AnimationCache::getInstance()->removeAnimation("crack");
    EXPECT_EQ(AnimationCache::getInstance()->getAnimation("crack"), nullptr);
    AnimationCache::destroyInstance();
}
}
