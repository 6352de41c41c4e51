/*
 * Checks colour fades by stepping a node and comparing its red, green and blue values. Each
 * channel runs from its own start to its own target, is cut to a whole number and stays within a
 * byte.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "base/Node.h"
#include "base/actions/TintTo.h"
#include "support/ActionFrames.h"

namespace {

using ax::Color3B;
using ax::TintTo;
using ax::test::ActionFrames;

TEST(TintTo, EachChannelMovesAndIsTruncated)
{
    ActionFrames harness;
    harness.node->setColor({255, 0, 100});
    harness.run(TintTo::create(1.0f, {0, 255, 101}));
    harness.frames({0.0f, 0.5f});
    // Red and green both pass 127.5 and give 127, whichever way they move; blue is at 100.5 and
    // stays 100.
    EXPECT_EQ(harness.node->getColor(), Color3B(127, 127, 100));
    harness.frames({0.5f});
    EXPECT_EQ(harness.node->getColor(), Color3B(0, 255, 101));
}

TEST(TintTo, ProgressThatIsNotFiniteEndsAtTheNearerLimit)
{
    struct Case {
        float progress;
        Color3B expected;
    };
    // Green runs downward, so positive infinity takes it to 0 and negative infinity to 255,
    // opposite to the other channels. NaN gives 0 in each channel, whatever its direction.
    const Case cases[] = {{INFINITY, {255, 0, 255}}, {-INFINITY, {0, 255, 0}}, {NAN, {0, 0, 0}}};
    for (const Case& c : cases) {
        ActionFrames harness;
        harness.node->setColor({0, 255, 0});
        TintTo* tint = TintTo::create(1.0f, {255, 0, 255});
        harness.run(tint);
        harness.frames({0.0f});
        tint->update(c.progress);
        EXPECT_EQ(harness.node->getColor(), c.expected) << c.progress;
    }
}

TEST(TintTo, CloneKeepsTheColourAndThereIsNoReverse)
{
    ActionFrames harness;
    TintTo* tint = TintTo::createWithRGB(1.0f, 10, 20, 30);
    EXPECT_EQ(tint->reverse(), nullptr);
    harness.run(tint->clone());
    harness.frames({0.0f, 1.0f});
    EXPECT_EQ(harness.node->getColor(), Color3B(10, 20, 30));
}

}
