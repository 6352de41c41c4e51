/*
 * Checks the colour and gradient layers by the corner positions and colours they write to their
 * quad, and by pixels read back from a real GL frame. The quad tests run on a 200 x 100 view and
 * draw nothing; corners() snapshots the colours in an order that the expected arrays must follow.
 * The last test draws a gradient on a 64 x 64 window, so that a quad with the right corners but
 * shown upside down would be noticed.
 */
#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <vector>

#include "2d/LayerColor.h"
#include "2d/LayerGradient.h"
#include "NodeRenderFixture.h"
#include "support/GLSceneFixture.h"
#include "support/LogCapture.h"

namespace {

using ax::Color3B;
using ax::Color4B;
using ax::LayerColor;
using ax::LayerGradient;
using ax::Vec2;

// Top-left, bottom-left, top-right, bottom-right.
std::array<Color4B, 4> corners(const LayerGradient* layer)
{
    // The colours are copied out, so a snapshot taken before a setter call still holds the old
    // values when compared afterwards.
    const ax::TexturedQuad& q = layer->getQuad();
    return {q.tl.color, q.bl.color, q.tr.color, q.br.color};
}

class LayerTest : public ax::test::NodeRenderFixture {};

TEST_F(LayerTest, ColourLayerIsAWindowSizedCornerPositionedSpriteOverTheWhiteTexture)
{
    LayerColor* layer = LayerColor::create();
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->getContentSize(), ax::Size(200, 100));
    EXPECT_EQ(layer->getAnchorPoint(), Vec2(0.5f, 0.5f));
    EXPECT_TRUE(layer->isCornerPositioning());
    EXPECT_EQ(layer->getColor(), Color3B(0, 0, 0));
    EXPECT_EQ(layer->getOpacity(), 0);
    ASSERT_NE(layer->getTexture(), nullptr);
    const ax::TexturedQuad& q = layer->getQuad();
    // The anchor is the centre, yet the quad starts at the node's own origin and spans the whole
    // view.
    EXPECT_EQ(q.bl.position, ax::Vec3(0, 0, 0));
    EXPECT_EQ(q.tr.position, ax::Vec3(200, 100, 0));

    LayerColor* red = LayerColor::createWithColor(Color4B(255, 0, 0, 255));
    EXPECT_EQ(red->getQuad().tl.color, Color4B(255, 0, 0, 255));
}

TEST_F(LayerTest, GradientCornersBlendFromStartToEndAlongTheVector)
{
    struct Case {
        const char* what;
        Vec2 vector;
        std::array<Color4B, 4> expected;
    };
    const Color4B red(255, 0, 0, 255);
    const Color4B blue(0, 0, 255, 255);
    // Half way between 255 and 0 is 127.5, expected cut down to 127 and not rounded up.
    const Color4B half(127, 0, 127, 255);
    // Squaring 3e38 overflows a float and squaring -1e-40 underflows to zero, so the last two rows
    // fail if the length is taken from the raw components.
    const Case cases[] = {
        {"default vector: start on top", {0, -1}, {red, blue, red, blue}},
        {"(1, 1): start at the bottom left", {1, 1}, {half, red, blue, half}},
        {"(-1, 0): start on the right", {-1, 0}, {blue, blue, red, red}},
        {"a huge diagonal is a diagonal", {3e38f, 3e38f}, {half, red, blue, half}},
        {"a tiny axis is an axis", {-1e-40f, 0}, {blue, blue, red, red}},
    };
    for (const Case& c : cases) {
        LayerGradient* layer = LayerGradient::createWithColors(red, blue);
        layer->setVector(c.vector);
        EXPECT_EQ(corners(layer), c.expected) << c.what;
    }
}

TEST_F(LayerTest, NodeOpacityScalesBothTheStartAndTheEndOpacity)
{
    LayerGradient* layer = LayerGradient::createWithColors(Color4B(255, 255, 255, 0), Color4B(0, 0, 0, 255));
    EXPECT_EQ(layer->getOpacity(), 255);
    EXPECT_EQ(layer->getStartOpacity(), 0);
    layer->setOpacity(128);
    // Each end's opacity is multiplied by the node's: 0 * 128 / 255 stays 0 at the top, 255 * 128
    // / 255 is 128 at the bottom.
    const auto c = corners(layer);
    EXPECT_EQ(c[0].a, 0);
    EXPECT_EQ(c[2].a, 0);
    EXPECT_EQ(c[1].a, 128);
    EXPECT_EQ(c[3].a, 128);
}

TEST_F(LayerTest, ZeroOrNonFiniteVectorLeavesTheCornersAsTheyWere)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float infinity = std::numeric_limits<float>::infinity();
    for (const Vec2& vector : {Vec2(0, 0), Vec2(nan, 1), Vec2(0, nan), Vec2(infinity, 0), Vec2(-infinity, infinity)}) {
        SCOPED_TRACE(testing::Message() << vector.x << ", " << vector.y);
        ax::test::LogCapture log;
        LayerGradient* layer = LayerGradient::createWithColors(Color4B(255, 0, 0, 255), Color4B(0, 0, 255, 255));
        const auto before = corners(layer);
        layer->setVector(vector);
        // While the vector gives no direction, a colour change must not reach the quad either.
        layer->setEndColor(Color3B(0, 255, 0));
        layer->setStartColor(Color3B(255, 255, 255));
        EXPECT_EQ(corners(layer), before);
        // A zero vector is ignored silently; a NaN or infinite one is reported in the log.
        EXPECT_EQ(log.contains("[LayerGradient] the vector"), vector != Vec2(0, 0));
    }
    LayerGradient* layer = LayerGradient::createWithColors(Color4B(255, 0, 0, 255), Color4B(0, 0, 255, 255));
    layer->setVector(Vec2(0, 0));
    layer->setEndColor(Color3B(0, 255, 0));
    layer->setStartColor(Color3B(255, 255, 255));

    // The colours set meanwhile were kept, and a usable vector brings them to the corners.
    layer->setVector(Vec2(0, -1));
    EXPECT_EQ(corners(layer)[1], Color4B(0, 255, 0, 255));
    EXPECT_EQ(corners(layer)[0], Color4B(255, 255, 255, 255));
    EXPECT_EQ(layer->getDescription(), "<LayerGradient | Tag = -1>");
}

class LayerGLTest : public ax::test::GLSceneFixture {};

TEST_F(LayerGLTest, GradientShowsTheStartColourAtTheTopAndTheEndColourAtTheBottom)
{
    LayerGradient* layer = LayerGradient::createWithColors(Color4B(255, 0, 0, 255), Color4B(0, 0, 255, 255));
    renderFrame(layer);
    // glReadPixels counts rows from the bottom, so 62 is next to the top row. Its centre lies at
    // 62.5 / 64 of the height, which gives a red of about 249 and a blue of about 6.
    const ax::test::Pixel top = pixelAt(32, 62);
    const ax::test::Pixel bottom = pixelAt(32, 1);
    EXPECT_GT(top[0], 240);
    EXPECT_LT(top[2], 15);
    EXPECT_LT(bottom[0], 15);
    EXPECT_GT(bottom[2], 240);
    const ax::test::Pixel middle = pixelAt(32, 32);
    EXPECT_NEAR(middle[0], 128, 6);
    EXPECT_NEAR(middle[2], 128, 6);
}

}
