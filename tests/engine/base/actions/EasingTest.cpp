/*
 * Checks the easing curves as plain functions first, then the wrapper actions that apply them to
 * an inner action. A wrapper takes its duration from the inner action, passes on the curved
 * progress and stops it when it ends. The recording action makes that progress visible in the log,
 * where expected texts are computed from the same curve functions. Reversal has to turn round both
 * the curve and the inner action, and the final case follows real moves of a node.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "base/actions/EaseBounceIn.h"
#include "base/actions/EaseBounceOut.h"
#include "base/actions/EaseExponentialIn.h"
#include "base/actions/EaseExponentialOut.h"
#include "base/actions/EaseIn.h"
#include "base/actions/Easing.h"
#include "base/actions/MoveBy.h"
#include "base/Node.h"
#include "support/ActionFrames.h"
#include "support/LogCapture.h"

namespace {

namespace easing = ax::easing;
using ax::test::ActionFrames;
using ax::test::EventLog;
using ax::test::RecordingAction;

TEST(Easing, BounceCurveReachesOneAtEveryBranchBoundary)
{
    struct Case {
        float t;
        float expected;
    };
    // The bounce consists of arcs that meet at 1, 2 and 2.5 divided by 2.75. The curve touches 1
    // at each of these points, while 0.5 and 0.8 lie inside an arc.
    const Case cases[] = {
        {0.0f, 0.0f},         {1.0f / 2.75f, 1.0f}, {0.5f, 0.765625f}, {2.0f / 2.75f, 0.99999994f},
        {0.8f, 0.94f},        {2.5f / 2.75f, 1.0f}, {1.0f, 1.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(easing::bounceCurve(c.t), c.expected, 2e-6f) << c.t;
    EXPECT_EQ(easing::bounceEaseOut(0.3f), easing::bounceCurve(0.3f));
    EXPECT_FLOAT_EQ(easing::bounceEaseIn(0.3f), 1.0f - easing::bounceCurve(0.7f));
}

TEST(Easing, BounceCurveNeverPassesOne)
{
    // Compares without tolerance, so even a rounding error above 1 fails.
    for (int i = 0; i <= 10000; ++i)
        ASSERT_LE(easing::bounceCurve(float(i) / 10000.0f), 1.0f) << i;
}

TEST(Easing, ExponentialCurvesAtTheirEnds)
{
    EXPECT_EQ(easing::expoEaseIn(0.0f), 0.0f);
    EXPECT_FLOAT_EQ(easing::expoEaseIn(1.0f), 0.999f);
    // Just above 0 the curve is slightly negative: 2^-10 is about 0.000977, less than the 0.001
    // that is subtracted. The same subtraction leaves 0.999 at the end, while an input of exactly
    // 0 gives exactly 0.
    EXPECT_LT(easing::expoEaseIn(1e-6f), 0.0f);
    EXPECT_EQ(easing::expoEaseOut(1.0f), 1.0f);
    EXPECT_EQ(easing::expoEaseOut(0.0f), 0.0f);
    // At the middle this is 1 - 2^-5, the same value the quintic curve below reaches as 1 - 0.5^5.
    EXPECT_FLOAT_EQ(easing::expoEaseOut(0.5f), 1.0f - 1.0f / 32.0f);
    EXPECT_FLOAT_EQ(easing::rateEaseIn(0.5f, 2.0f), 0.25f);
    EXPECT_FLOAT_EQ(easing::quintEaseOut(0.5f), 1.0f - 1.0f / 32.0f);
    EXPECT_EQ(easing::quintEaseOut(1.0f), 1.0f);
}

TEST(ActionEase, InnerActionReceivesTheCurvedProgressAndEndsWithTheWrapper)
{
    struct Case {
        const char* name;
        // Plain function pointers suffice since the lambdas capture nothing. The lambdas spell out
        // their return type because each create returns a more derived pointer, which would
        // otherwise give a mismatching signature.
        ax::ActionInterval* (*wrap)(ax::ActionInterval*);
        float (*curve)(float);
    };
    const Case cases[] = {
        {"in", [](ax::ActionInterval* a) -> ax::ActionInterval* { return ax::EaseIn::create(a, 3.0f); },
         [](float t) { return easing::rateEaseIn(t, 3.0f); }},
        {"expo in", [](ax::ActionInterval* a) -> ax::ActionInterval* { return ax::EaseExponentialIn::create(a); },
         easing::expoEaseIn},
        {"expo out", [](ax::ActionInterval* a) -> ax::ActionInterval* { return ax::EaseExponentialOut::create(a); },
         easing::expoEaseOut},
        {"bounce in", [](ax::ActionInterval* a) -> ax::ActionInterval* { return ax::EaseBounceIn::create(a); },
         easing::bounceEaseIn},
        {"bounce out", [](ax::ActionInterval* a) -> ax::ActionInterval* { return ax::EaseBounceOut::create(a); },
         easing::bounceEaseOut},
    };
    for (const Case& c : cases) {
        ActionFrames harness;
        ax::ActionInterval* ease = c.wrap(RecordingAction::create(2.0f, "a", harness.log));
        EXPECT_FLOAT_EQ(ease->getDuration(), 2.0f) << c.name;
        harness.run(ease);
        // With a duration of 2 these frames stand for linear progress 0, 0.25 and 1. The end value
        // comes from the curve too, so the exponential ease-in stops at 0.999 and not at 1.
        harness.frames({0.0f, 0.5f, 1.5f});
        EXPECT_EQ(harness.log,
                  (EventLog{"a start", "a " + ax::test::progressText(c.curve(0.0f)),
                            "a " + ax::test::progressText(c.curve(0.25f)),
                            "a " + ax::test::progressText(c.curve(1.0f)), "a stop"}))
            << c.name;
        EXPECT_EQ(harness.manager.countAllActions(), 0u) << c.name;
    }
}

TEST(ActionEase, ReversesMirrorTheCurveAroundTheReversedInnerAction)
{
    ActionFrames harness;
    auto* easeIn = ax::EaseIn::create(RecordingAction::create(1.0f, "a", harness.log), 2.0f);
    ax::EaseIn* reversed = easeIn->reverse();
    ASSERT_NE(reversed, nullptr);
    // Reversing inverts the rate, 1 / 2 = 0.5, while a clone keeps it.
    EXPECT_FLOAT_EQ(reversed->getRate(), 0.5f);
    EXPECT_FLOAT_EQ(easeIn->clone()->getRate(), 2.0f);

    harness.run(reversed);
    // Progress 0.25 raised to 0.5 gives 0.5. The changed name in the log shows that the inner
    // action was reversed as well.
    harness.frames({0.0f, 0.25f});
    EXPECT_EQ(harness.log, (EventLog{"a reversed start", "a reversed 0", "a reversed 0.5"}));

    auto* expoIn = ax::EaseExponentialIn::create(RecordingAction::create(1.0f, "b", harness.log));
    EXPECT_NE(dynamic_cast<ax::EaseExponentialOut*>(expoIn->reverse()), nullptr);
    auto* bounceOut = ax::EaseBounceOut::create(RecordingAction::create(1.0f, "c", harness.log));
    EXPECT_NE(dynamic_cast<ax::EaseBounceIn*>(bounceOut->reverse()), nullptr);
}

TEST(ActionEase, NullInnerActionGivesNullAndAMissingTargetIsLogged)
{
    ActionFrames harness;
    ax::test::LogCapture capture;
    EXPECT_EQ(ax::EaseIn::create(nullptr, 2.0f), nullptr);
    EXPECT_EQ(ax::EaseBounceOut::create(nullptr), nullptr);
    auto* ease = ax::EaseExponentialOut::create(RecordingAction::create(1.0f, "a", harness.log));
    // Called directly because the manager ignores null targets and would never get this far. The
    // empty log shows that the inner action was not started.
    ease->startWithTarget(nullptr);
    EXPECT_TRUE(capture.contains("ActionEase::startWithTarget error: target or _inner is nullptr!"));
    EXPECT_TRUE(harness.log.empty());
}

TEST(ActionEase, EasedMovesCoverTheirDistanceAlongTheCurveAndBounceNeverOvershoots)
{
    ActionFrames harness;
    harness.run(ax::EaseExponentialOut::create(ax::MoveBy::create(1.0f, {100.0f, 0.0f})));
    harness.frames({0.0f, 0.5f});
    // At half time the curve gives 1 - 1/32 = 0.96875 of the 100 units.
    EXPECT_FLOAT_EQ(harness.node->getPositionX(), 96.875f);
    harness.frames({0.5f});
    EXPECT_FLOAT_EQ(harness.node->getPositionX(), 100.0f);

    // Puts the node back at 0, so the second relative move ends at 100 again and the limit below
    // holds for it.
    harness.node->setPositionX(0.0f);
    harness.run(ax::EaseBounceOut::create(ax::MoveBy::create(1.0f, {100.0f, 0.0f})));
    harness.frames({0.0f});
    for (int frame = 0; frame < 100; ++frame) {
        harness.frames({0.01f});
        ASSERT_LE(harness.node->getPositionX(), 100.0f + 1e-4f) << frame;
    }
    // A hundred float steps of 0.01 may fall just short of 1.
    harness.frames({0.01f});
    EXPECT_FLOAT_EQ(harness.node->getPositionX(), 100.0f);
    EXPECT_EQ(harness.manager.countAllActions(), 0u);
}

}
