/*
 * Checks the named colours, the comparisons and the plain storage of the byte and float colour
 * types. Comparing a byte colour with a float colour depends on which stands on the left: a byte
 * colour scales the floats by 255 and cuts off the fraction, while a float colour expects exactly
 * the byte divided by 255. The same pair can therefore be equal one way and different the other.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/Color.h"

TEST(Color, NamedConstantsHaveTheirTableValues)
{
    struct Case {
        const char* name;
        ax::Color3B rgb;
        ax::Color4B rgba;
        ax::Color4F floats;
    };
    const Case cases[] = {
        {"WHITE", ax::Color3B::WHITE, ax::Color4B::WHITE, ax::Color4F::WHITE},
        {"YELLOW", ax::Color3B::YELLOW, ax::Color4B::YELLOW, ax::Color4F::YELLOW},
        {"BLUE", ax::Color3B::BLUE, ax::Color4B::BLUE, ax::Color4F::BLUE},
        {"GREEN", ax::Color3B::GREEN, ax::Color4B::GREEN, ax::Color4F::GREEN},
        {"RED", ax::Color3B::RED, ax::Color4B::RED, ax::Color4F::RED},
        {"MAGENTA", ax::Color3B::MAGENTA, ax::Color4B::MAGENTA, ax::Color4F::MAGENTA},
        {"BLACK", ax::Color3B::BLACK, ax::Color4B::BLACK, ax::Color4F::BLACK},
        {"ORANGE", ax::Color3B::ORANGE, ax::Color4B::ORANGE, ax::Color4F::ORANGE},
        {"GRAY", ax::Color3B::GRAY, ax::Color4B::GRAY, ax::Color4F::GRAY},
    };
    // Rows pair up with those of cases by index, so both tables must keep the same order and
    // length. The byte and float forms of a colour are separate values: ORANGE has 127 beside 0.5,
    // and GRAY has 166 beside 0.65, though 0.65 * 255 is 165.75.
    const Case expected[] = {
        {"WHITE", {255, 255, 255}, {255, 255, 255, 255}, {1, 1, 1, 1}},
        {"YELLOW", {255, 255, 0}, {255, 255, 0, 255}, {1, 1, 0, 1}},
        {"BLUE", {0, 0, 255}, {0, 0, 255, 255}, {0, 0, 1, 1}},
        {"GREEN", {0, 255, 0}, {0, 255, 0, 255}, {0, 1, 0, 1}},
        {"RED", {255, 0, 0}, {255, 0, 0, 255}, {1, 0, 0, 1}},
        {"MAGENTA", {255, 0, 255}, {255, 0, 255, 255}, {1, 0, 1, 1}},
        {"BLACK", {0, 0, 0}, {0, 0, 0, 255}, {0, 0, 0, 1}},
        {"ORANGE", {255, 127, 0}, {255, 127, 0, 255}, {1, 0.5f, 0, 1}},
        {"GRAY", {166, 166, 166}, {166, 166, 166, 255}, {0.65f, 0.65f, 0.65f, 1}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(cases[i].rgb, expected[i].rgb) << cases[i].name;
        EXPECT_EQ(cases[i].rgba, expected[i].rgba) << cases[i].name;
        EXPECT_EQ(cases[i].floats, expected[i].floats) << cases[i].name;
    }
}

TEST(Color, ByteColoursCompareChannelByChannel)
{
    EXPECT_TRUE(ax::Color3B(1, 2, 3) == ax::Color3B(1, 2, 3));
    EXPECT_TRUE(ax::Color3B(1, 2, 3) != ax::Color3B(1, 2, 4));
    EXPECT_FALSE(ax::Color4B(1, 2, 3, 4) != ax::Color4B(1, 2, 3, 4));
    EXPECT_TRUE(ax::Color4B(1, 2, 3, 4) != ax::Color4B(1, 2, 3, 5));
    EXPECT_EQ(ax::Color4B(ax::Color3B::ORANGE, 255), ax::Color4B::ORANGE);
}

TEST(Color, ByteColourDiffersFromFloatColourByTruncatedScaledChannels)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    struct Case {
        ax::Color4B bytes;
        ax::Color4F floats;
        bool differs;
    };
    // Half scales to 127.5 and is cut to 127, so 128 differs. GRAY scales to 165.75 and is cut to
    // 165, so it differs from the byte constant's 166. For the wrapping rows, 2 * 255 = 510 and
    // 510 - 256 = 254, while -0.5 * 255 is cut to -127 and -127 + 256 = 129. NaN and infinity
    // count as different even from 0.
    const Case cases[] = {
        {{255, 128, 0, 255}, {1, 0.5f, 0, 1}, true},
        {{255, 127, 0, 255}, {1, 0.5f, 0, 1}, false},
        {{166, 166, 166, 255}, ax::Color4F::GRAY, true},
        {{165, 165, 165, 255}, ax::Color4F::GRAY, false},
        // Out-of-range floats wrap modulo 256 like the byte store they stand for.
        {{254, 0, 0, 0}, {2, 0, 0, 0}, false},
        {{129, 0, 0, 0}, {-0.5f, 0, 0, 0}, false},
        {{0, 0, 0, 0}, {nan, 0, 0, 0}, true},
        {{0, 0, 0, 0}, {0, infinity, 0, 0}, true},
        // So large a float is a multiple of 256.
        {{0, 0, 0, 0}, {0, 0, 0, 1e30f}, false},
    };
    // The byte colour must stay on the left, as that selects the truncating comparison.
    for (const Case& c : cases)
        EXPECT_EQ(c.bytes != c.floats, c.differs) << int(c.bytes.r) << " vs " << c.floats.r;
}

TEST(Color, FloatColourDiffersFromByteColourUnlessExactlyTheByteOver255)
{
    EXPECT_TRUE(ax::Color4F(0.5f, 0, 0, 0) != ax::Color4B(128, 0, 0, 0));
    EXPECT_FALSE(ax::Color4F(128 / 255.0f, 0, 0, 1) != ax::Color4B(128, 0, 0, 255));
    EXPECT_FALSE(ax::Color4F::WHITE != ax::Color4B::WHITE);
    // Here 127 / 255 is about 0.498 and not 0.5, so the colours differ, whereas the byte-first
    // comparison above finds the same values equal.
    EXPECT_TRUE(ax::Color4F::ORANGE != ax::Color4B::ORANGE);
}

TEST(Color, FloatColourStoresItsArgumentsUnchanged)
{
    // Values outside 0 to 1 are neither clamped nor scaled.
    const ax::Color4F c(-1, 2, 0.25f, 300);
    EXPECT_EQ(c.r, -1);
    EXPECT_EQ(c.g, 2);
    EXPECT_EQ(c.b, 0.25f);
    EXPECT_EQ(c.a, 300);
}
