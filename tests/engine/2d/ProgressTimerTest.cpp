/*
 * Checks the radial progress node by setting a percentage and reading back what it built. The
 * fixture wraps a new 10 x 20 white sprite in a timer for each test, and the tests then read the
 * fan's vertices, indices and buffers directly or render the timer and look at the draws the
 * recording GPU noted. Positions are compared in the unit square, so expected values don't depend
 * on the image size. The last test uses a GL scene instead and reads real pixels.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "2d/ProgressTimer.h"
#include "2d/sprites/Sprite.h"
#include "NodeRenderFixture.h"
#include "renderer/Texture2D.h"
#include "support/GLSceneFixture.h"

namespace {

using ax::ProgressTimer;
using ax::Vec2;

ax::Texture2D* whiteTexture(int width, int height)
{
    auto* texture = new ax::Texture2D();
    std::vector<uint8_t> pixels(size_t(width * height * 4), 255);
    texture->initWithData(pixels.data(), int64_t(pixels.size()), ax::backend::PixelFormat::RGBA8,
                          ax::backend::PixelFormat::RGBA8, width, height, true);
    // The texture belongs to the autorelease pool, so whoever keeps it past the next drain must
    // retain it.
    texture->autorelease();
    return texture;
}

class ProgressTimerTest : public ax::test::NodeRenderFixture {
protected:
    void SetUp() override
    {
        NodeRenderFixture::SetUp();
        // Width and height differ, so a fan that mixed up its axes would give wrong unit
        // positions.
        sprite = ax::Sprite::createWithTexture(whiteTexture(10, 20));
        timer = ProgressTimer::create(sprite);
        // A fatal failure in SetUp skips the test body, so tests may use the timer without a null
        // check.
        ASSERT_NE(timer, nullptr);
    }

    // The fan's positions in the unit square of the 10 x 20 image.
    std::vector<Vec2> unitPositions() const
    {
        // A vertex at (5, 20) becomes (0.5, 1), the middle of the top edge.
        std::vector<Vec2> points;
        for (const auto& v : timer->getVertices())
            points.emplace_back(v.position.x / 10.0f, v.position.y / 20.0f);
        return points;
    }

    ax::Sprite* sprite = nullptr;
    ProgressTimer* timer = nullptr;
};

void expectPoints(const std::vector<Vec2>& actual, const std::vector<Vec2>& expected, const char* what)
{
    // The fatal check ends this helper before the loop can read past the shorter list; the calling
    // test still goes on.
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i].x, expected[i].x, 1e-5f) << what << " vertex " << i;
        EXPECT_NEAR(actual[i].y, expected[i].y, 1e-5f) << what << " vertex " << i;
    }
}

TEST_F(ProgressTimerTest, FanCoversTheSweptPartFromTwelveOClockClockwise)
{
    struct Case {
        const char* what;
        float percentage;
        std::vector<Vec2> positions;
        std::vector<uint16_t> indices;
    };
    // Vertex 0 is the centre and vertex 1 the twelve o'clock start; y points up.
    const Vec2 mid(0.5f, 0.5f), top(0.5f, 1);
    // Each triangle is (0, i + 1, i), so n vertices give n - 2 triangles. At 25 % the sweep passes
    // the corner (1, 1) and ends at (1, 0.5): four vertices, two triangles. At 12.5 % it ends
    // exactly on the corner, which is not listed twice.
    const std::vector<Case> cases = {
        {"25 %", 25, {mid, top, {1, 1}, {1, 0.5f}}, {0, 2, 1, 0, 3, 2}},
        {"50 %", 50, {mid, top, {1, 1}, {1, 0}, {0.5f, 0}}, {0, 2, 1, 0, 3, 2, 0, 4, 3}},
        {"12.5 %: the corner", 12.5f, {mid, top, {1, 1}}, {0, 2, 1}},
        {"100 %", 100, {mid, top, {1, 1}, {1, 0}, {0, 0}, {0, 1}, top},
         {0, 2, 1, 0, 3, 2, 0, 4, 3, 0, 5, 4, 0, 6, 5}},
        {"0 % from another value: one empty triangle", 0, {mid, top, top}, {0, 2, 1}},
    };
    // The cases share one timer and their order matters: 0 % builds its empty triangle because it
    // follows 100 %.
    for (const Case& c : cases) {
        timer->setPercentage(c.percentage);
        expectPoints(unitPositions(), c.positions, c.what);
        EXPECT_EQ(timer->getIndices(), c.indices) << c.what;
    }
}

TEST_F(ProgressTimerTest, NothingIsDrawnBeforeThePercentageChangesAndThenOneIndexedCommand)
{
    renderNode(timer);
    EXPECT_TRUE(gpu->draws.empty());
    // A new timer already stands at zero, so this is no change and still builds no fan.
    timer->setPercentage(0);
    renderNode(timer);
    EXPECT_TRUE(gpu->draws.empty());

    timer->setPercentage(25);
    renderNode(timer);
    ASSERT_EQ(gpu->draws.size(), 1u);
    EXPECT_STREQ(gpu->draws[0].kind, "elements");
    // Two triangles of three indices each.
    EXPECT_EQ(gpu->draws[0].count, 6u);
    EXPECT_EQ(gpu->draws[0].blend.sourceRGBBlendFactor, sprite->getBlendFunc().src);
}

TEST_F(ProgressTimerTest, WithoutAProgramTheTimerLogsOnceAndDrawsNothing)
{
    // Programs must be refused before the timer is created, which is why the one from SetUp can't
    // serve here.
    refusePrograms();
    ProgressTimer* bare = ProgressTimer::create(sprite);
    ASSERT_NE(bare, nullptr);
    bare->setPercentage(50);
    renderNode(bare);
    EXPECT_TRUE(gpu->draws.empty());
    EXPECT_EQ(linesContaining("[ProgressTimer]"), 1u);
}

TEST_F(ProgressTimerTest, PercentageIsClampedAndAnUnchangedValueRebuildsNothing)
{
    struct Case {
        float given;
        float stored;
    };
    // NaN fails every ordered comparison, so its result hangs on how the clamp is written; the
    // rule kept here is that it ends at 100.
    const Case cases[] = {{-5, 0}, {250, 100}, {std::numeric_limits<float>::quiet_NaN(), 100}, {42, 42}};
    for (const Case& c : cases) {
        // No row stores 50, so each given value is a real change from it.
        timer->setPercentage(50);
        timer->setPercentage(c.given);
        EXPECT_EQ(timer->getPercentage(), c.stored) << c.given;
    }

    timer->setPercentage(30);
    auto* buffer = static_cast<ax::test::RecordingBuffer*>(timer->getFanCommand().getVertexBuffer());
    // The recording buffer counts uploads; an equal count after the second call shows that nothing
    // was sent again.
    const uint32_t updates = buffer->updates;
    timer->setPercentage(30);
    EXPECT_EQ(buffer->updates, updates);
}

TEST_F(ProgressTimerTest, BetweenTwoCornersTheBuffersStayAndOnlyTheLastVertexMoves)
{
    // The corners lie at 12.5 % and 37.5 %, so 30 % and 35 % both give four vertices and the
    // buffers can keep their size.
    timer->setPercentage(30);
    ax::backend::Buffer* vertexBuffer = timer->getFanCommand().getVertexBuffer();
    ax::backend::Buffer* indexBuffer = timer->getFanCommand().getIndexBuffer();
    const std::vector<Vec2> before = unitPositions();
    timer->setPercentage(35);
    EXPECT_EQ(timer->getFanCommand().getVertexBuffer(), vertexBuffer);
    EXPECT_EQ(timer->getFanCommand().getIndexBuffer(), indexBuffer);
    const std::vector<Vec2> after = unitPositions();
    ASSERT_EQ(after.size(), before.size());
    // Stops one short of the end, since the last vertex is the one that follows the percentage.
    for (size_t i = 0; i + 1 < after.size(); ++i)
        EXPECT_EQ(after[i], before[i]);
    EXPECT_NE(after.back(), before.back());
    auto* uploaded = static_cast<ax::test::RecordingBuffer*>(vertexBuffer);
    // The buffer holds the complete fan after the update, not just the vertex that moved.
    EXPECT_EQ(uploaded->contents.size(), after.size() * sizeof(ax::TexturedVertex2D));
}

TEST_F(ProgressTimerTest, RotatedFrameExchangesTheAlphaPointsAxesForTextureCoordinates)
{
    ax::Sprite* rotated = ax::Sprite::createWithTextureRect(whiteTexture(8, 8), ax::Rect(0, 0, 4, 8), true);
    ProgressTimer* turned = ProgressTimer::create(rotated);
    turned->setPercentage(25);
    const ax::TexturedQuad& quad = rotated->getQuad();
    // Vertex 1 is top-mid (0.5, 1), read as (1, 0.5).
    const ax::Tex2F& uv = turned->getVertices()[1].texCoord;
    // With the axes exchanged, u comes from the point's y of 1, the quad's right edge, and v from
    // its x of 0.5, halfway between bottom and top.
    EXPECT_FLOAT_EQ(uv.u, quad.tr.texCoord.u);
    EXPECT_FLOAT_EQ(uv.v, (quad.bl.texCoord.v + quad.tr.texCoord.v) / 2);
    EXPECT_EQ(ProgressTimer::create(nullptr), nullptr);
}

TEST_F(ProgressTimerTest, ColourReachesTheFanFromTheSprite)
{
    // The fan must exist first, or the loops below would have no vertices to check.
    timer->setPercentage(60);
    timer->setColor(ax::Color3B(0, 255, 0));
    EXPECT_EQ(timer->getColor(), ax::Color3B(0, 255, 0));
    for (const auto& v : timer->getVertices())
        EXPECT_EQ(v.color, ax::Color4B(0, 255, 0, 255));
    // Opacity reaches the vertices without another setPercentage().
    timer->setOpacity(0);
    EXPECT_EQ(timer->getOpacity(), 0);
    for (const auto& v : timer->getVertices())
        EXPECT_EQ(v.color.a, 0);
}

class ProgressTimerGLTest : public ax::test::GLSceneFixture {};

TEST_F(ProgressTimerGLTest, AQuarterShowsOnlyTheTopRightQuarterOfTheImage)
{
    ax::Sprite* sprite = ax::Sprite::createWithTexture(whiteTexture(4, 4));
    ProgressTimer* timer = ProgressTimer::create(sprite);
    // The 4 x 4 image grows to 64 x 64 around (32, 32), so each sampled pixel is the middle of one
    // quarter of it.
    timer->setScale(16);
    timer->setPositionXY(32, 32);
    timer->setPercentage(25);
    renderFrame(timer);
    EXPECT_EQ(pixelAt(48, 48), (ax::test::Pixel{255, 255, 255, 255}));
    EXPECT_EQ(pixelAt(16, 48), (ax::test::Pixel{0, 0, 0, 255}));
    EXPECT_EQ(pixelAt(48, 16), (ax::test::Pixel{0, 0, 0, 255}));
    EXPECT_EQ(pixelAt(16, 16), (ax::test::Pixel{0, 0, 0, 255}));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}
