/*
 * Checks the conversion between RGB and HSV in both directions, with hue in degrees. Known colours
 * pin down fixed points, random colours must survive the round trip, and the byte conversion also
 * gets values outside the normal range. makeHsv() builds an input, and expectNear() absorbs the
 * float rounding of toColor4F().
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "base/HSV.h"

namespace {

ax::HSV makeHsv(float h, float s, float v, float a = 1)
{
    ax::HSV hsv;
    hsv.h = h;
    hsv.s = s;
    hsv.v = v;
    hsv.a = a;
    return hsv;
}

void expectNear(const ax::Color4F& actual, const ax::Color4F& expected)
{
    EXPECT_NEAR(actual.r, expected.r, 1e-5f);
    EXPECT_NEAR(actual.g, expected.g, 1e-5f);
    EXPECT_NEAR(actual.b, expected.b, 1e-5f);
    EXPECT_NEAR(actual.a, expected.a, 1e-5f);
}

}

TEST(HSV, StartsAtZero)
{
    const ax::HSV hsv;
    EXPECT_EQ(hsv.h, 0);
    EXPECT_EQ(hsv.s, 0);
    EXPECT_EQ(hsv.v, 0);
    EXPECT_EQ(hsv.a, 0);
}

TEST(HSV, FromColourGivesHueSaturationAndValue)
{
    struct Case {
        ax::Color4F color;
        float h, s, v;
    };
    // Alpha must pass through unchanged. For {0.5, 0.25, 0.25} the value is the maximum, 0.5, and
    // the saturation (0.5 - 0.25) / 0.5 = 0.5. Greys have no spread between channels, so hue and
    // saturation are 0; black also has a maximum of 0, which must not end up as a divisor.
    const Case cases[] = {
        {{1, 0, 0, 0.25f}, 0, 1, 1},
        {{0, 1, 0, 0.25f}, 120, 1, 1},
        {{0, 0, 1, 0.25f}, 240, 1, 1},
        {{1, 1, 0, 0.25f}, 60, 1, 1},
        {{1, 0, 1, 0.25f}, 300, 1, 1},
        {{0.5f, 0.5f, 0.5f, 0.25f}, 0, 0, 0.5f},
        {{0, 0, 0, 0.25f}, 0, 0, 0},
        {{0.5f, 0.25f, 0.25f, 0.25f}, 0, 0.5f, 0.5f},
    };
    for (const Case& c : cases) {
        ax::HSV hsv;
        hsv.setFromColor4F(c.color);
        EXPECT_FLOAT_EQ(hsv.h, c.h) << c.color.r << "," << c.color.g << "," << c.color.b;
        EXPECT_FLOAT_EQ(hsv.s, c.s);
        EXPECT_FLOAT_EQ(hsv.v, c.v);
        EXPECT_EQ(hsv.a, 0.25f);
    }
}

TEST(HSV, ToColourWrapsTheHueAroundTheCircle)
{
    struct Case {
        float h;
        ax::Color4F expected;
    };
    // 780 less two full turns is 60, yellow. -120 becomes 240, blue, where mirroring would give
    // green.
    const Case cases[] = {
        {0, {1, 0, 0, 1}},
        {120, {0, 1, 0, 1}},
        {240, {0, 0, 1, 1}},
        {360, {1, 0, 0, 1}},
        {720 + 60, {1, 1, 0, 1}},
        // Negative hues run backwards from 360 instead of mirroring.
        {-120, {0, 0, 1, 1}},
        {-60, {1, 0, 1, 1}},
        {-30, {1, 0, 0.5f, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.h);
        expectNear(makeHsv(c.h, 1, 1).toColor4F(), c.expected);
    }
    expectNear(makeHsv(-30, 1, 1).toColor4F(), makeHsv(330, 1, 1).toColor4F());
}

TEST(HSV, RoundTripOfRandomColoursKeepsTheColour)
{
    // The fixed seed makes a failure repeatable.
    std::mt19937 engine(5);
    std::uniform_real_distribution<float> channel(0.0f, 1.0f);
    for (int round = 0; round < 500; ++round) {
        const ax::Color4F color(channel(engine), channel(engine), channel(engine), channel(engine));
        ax::HSV hsv;
        hsv.setFromColor4F(color);
        EXPECT_GE(hsv.h, 0);
        // 360 is excluded, as it would be a second name for hue 0.
        EXPECT_LT(hsv.h, 360);
        expectNear(hsv.toColor4F(), color);
    }
}

TEST(HSV, ToByteColourTruncatesAndSaturatesOutOfRangeChannels)
{
    // Channels are cut, not rounded: 0.5 * 255 = 127.5 gives 127 and 0.25 * 255 = 63.75 gives 63.
    EXPECT_EQ(makeHsv(0, 0.5f, 0.5f).toColor4B(), ax::Color4B(127, 63, 63, 255));
    EXPECT_EQ(makeHsv(120, 1, 1, 0.5f).toColor4B(), ax::Color4B(0, 255, 0, 127));
    EXPECT_EQ(makeHsv(0, 0, 2, -1).toColor4B(), ax::Color4B(255, 255, 255, 0));
    // A NaN hue turns the three colour channels to 0 and leaves alpha alone.
    EXPECT_EQ(makeHsv(std::numeric_limits<float>::quiet_NaN(), 1, 1).toColor4B(), ax::Color4B(0, 0, 0, 255));
}
