/*
 * Runs opacity fades on a node and reads its opacity after chosen frame times. Each test sets the
 * opacity first, runs the action through the harness, then steps it with a zero-length frame that
 * leaves the opacity where it was, so later frames count from a known start. The reverse tests
 * depend on the link between a fade and its reverse, which returns to the opacity the first fade
 * started from.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "base/actions/FadeIn.h"
#include "base/actions/FadeOut.h"
#include "base/actions/FadeTo.h"
#include "base/Node.h"
#include "base/actions/Sequence.h"
#include "support/ActionFrames.h"

namespace {

using ax::FadeIn;
using ax::FadeOut;
using ax::FadeTo;
using ax::test::ActionFrames;

TEST(FadeTo, OpacityIsTruncatedTowardZero)
{
    struct Case {
        uint8_t from;
        uint8_t to;
        float at;
        uint8_t expected;
    };
    // Half way between 0 and 255 is 127.5, and both directions must give 127, so the fraction is
    // dropped rather than rounded toward the target. Likewise 10 to 20 at 0.99 is 19.9 and gives
    // 19.
    const Case cases[] = {{0, 255, 0.5f, 127}, {255, 0, 0.5f, 127}, {10, 20, 0.99f, 19}, {200, 100, 1.0f, 100}};
    for (const Case& c : cases) {
        ActionFrames harness;
        harness.node->setOpacity(c.from);
        harness.run(FadeTo::create(1.0f, c.to));
        harness.frames({0.0f});
        EXPECT_EQ(harness.node->getOpacity(), c.from);
        harness.frames({c.at});
        EXPECT_EQ(harness.node->getOpacity(), c.expected) << int(c.from) << " to " << int(c.to);
    }
}

TEST(FadeTo, ProgressThatIsNotFiniteEndsAtTheNearerLimit)
{
    struct Case {
        float progress;
        uint8_t expected;
    };
    // 1e30 is finite, but its product with 255 lies far outside a byte, so it has to be clamped
    // like infinity. NaN has no nearer limit and gives 0.
    const Case cases[] = {{INFINITY, 255}, {1e30f, 255}, {-INFINITY, 0}, {-1e30f, 0}, {NAN, 0}};
    for (const Case& c : cases) {
        ActionFrames harness;
        harness.node->setOpacity(0);
        FadeTo* fade = FadeTo::create(1.0f, 255);
        harness.run(fade);
        harness.frames({0.0f});
        // Progress is handed over directly, since these values do not come from ordinary frame
        // times.
        fade->update(c.progress);
        EXPECT_EQ(harness.node->getOpacity(), c.expected) << c.progress;
    }
}

TEST(FadeIn, ReverseFadesBackToWhereTheFadeInStarted)
{
    ActionFrames harness;
    harness.node->setOpacity(40);
    FadeIn* fadeIn = FadeIn::create(1.0f);
    harness.run(fadeIn);
    harness.frames({0.0f, 1.0f});
    EXPECT_EQ(harness.node->getOpacity(), 255);

    ax::FadeTo* back = fadeIn->reverse();
    ASSERT_NE(back, nullptr);
    EXPECT_NE(dynamic_cast<FadeOut*>(back), nullptr);
    // Only the reverse is kept: the finished fade-in is gone from everywhere else.
    back->retain();
    // The retain has to come before this drain, or the reverse would go with the pool.
    harness.drainPool();
    harness.run(back);
    harness.frames({0.0f, 1.0f});
    EXPECT_EQ(harness.node->getOpacity(), 40);
    back->release();
}

TEST(FadeOut, ReverseInASequenceFadesBackIn)
{
    ActionFrames harness;
    harness.node->setOpacity(200);
    FadeOut* fadeOut = FadeOut::create(1.0f);
    // The reverse is made before the fade-out has run, so it cannot copy 200 at creation; it has
    // to look up the start when its own half begins. Half of 200 gives the 100 below.
    harness.run(ax::Sequence::createWithTwoActions(fadeOut, fadeOut->reverse()));
    harness.frames({0.0f, 1.0f});
    EXPECT_EQ(harness.node->getOpacity(), 0);
    harness.frames({0.5f});
    EXPECT_EQ(harness.node->getOpacity(), 100);
    harness.frames({0.5f});
    EXPECT_EQ(harness.node->getOpacity(), 200);
}

TEST(FadeOut, CloneHasNoSourceAndFadesToZero)
{
    ActionFrames harness;
    FadeIn* fadeIn = FadeIn::create(1.0f);
    harness.node->setOpacity(90);
    harness.run(fadeIn);
    ax::FadeTo* back = fadeIn->reverse();
    harness.manager.removeAllActions();
    // The clone ends at 0 and not at 90, so it does not take over the reverse's link to the
    // fade-in.
    harness.run(back->clone());
    harness.frames({0.0f, 1.0f});
    EXPECT_EQ(harness.node->getOpacity(), 0);
}

}
