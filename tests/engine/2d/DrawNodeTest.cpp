/*
 * Checks the vertex lists that the drawing calls build and the draw commands made from them.
 * Shapes are appended to one of three lists, for triangles, points or lines, and rendering uploads
 * the changed lists and issues one draw for each list that is not empty. Most tests run against a
 * recording device, whose draws, buffers and log lines are compared. The last one renders with
 * OpenGL and reads pixels. Lists keep growing until clear is called, so tests that draw several
 * shapes in turn clear between them when they need separate counts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "2d/DrawNode.h"
#include "NodeRenderFixture.h"
#include "support/GLSceneFixture.h"

namespace {

using ax::Color4F;
using ax::DrawNode;
using ax::Vec2;
using EndType = ax::DrawNode::EndType;

class DrawNodeTest : public ax::test::NodeRenderFixture {
protected:
    void SetUp() override
    {
        NodeRenderFixture::SetUp();
        node = DrawNode::create();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use the
        // node without a null check.
        ASSERT_NE(node, nullptr);
    }

    // Lists the primitive kinds in the order the draws were recorded, which lets a test compare
    // order and number at once.
    std::vector<ax::backend::PrimitiveType> drawnPrimitives() const
    {
        std::vector<ax::backend::PrimitiveType> kinds;
        for (const auto& draw : gpu->draws)
            kinds.push_back(draw.primitive);
        return kinds;
    }

    // Only this class's lines: the view and the recording programs log their own.
    std::vector<std::string> drawNodeMessages() const
    {
        std::vector<std::string> mine;
        for (const std::string& text : capture.texts())
            if (text.find("ax::DrawNode") != std::string::npos)
                mine.push_back(text);
        return mine;
    }

    // Made anew for each test with the programs available; a test that needs other conditions at
    // creation makes its own node.
    DrawNode* node = nullptr;
};

const Color4F kRed(1, 0, 0, 1);
const Vec2 kSquare[4] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};

TEST_F(DrawNodeTest, WithoutAProgramTheNodeLogsOnceAndDrawsNothing)
{
    // Programs must be refused before the node is created, which is why the fixture's node cannot
    // be used here. Creation still succeeds, and three shapes and a render together give one log
    // line.
    refusePrograms();
    DrawNode* bare = DrawNode::create();
    ASSERT_NE(bare, nullptr);
    bare->drawSolidRect(Vec2(0, 0), Vec2(10, 10), kRed);
    bare->drawPoint(Vec2(5, 5), 4, kRed);
    bare->drawPoly(kSquare, 4, true, kRed, 1);
    renderNode(bare);
    EXPECT_TRUE(gpu->draws.empty());
    EXPECT_EQ(linesContaining("[DrawNode]"), 1u);
}

TEST_F(DrawNodeTest, EachShapeAppendsItsVertexCountToItsList)
{
    // The two numbers are vertices, not shapes: a line uses two and a triangle three.
    struct Case {
        const char* shape;
        std::function<void(DrawNode*)> draw;
        size_t triangles;
        size_t lines;
    };
    // Lines up to thickness 1 go to the line list and thicker ones become triangles: two for the
    // body and two for each cap that is not butt, so 18, 12 or 6 vertices. Filled outlines of n
    // points give n - 2 fill triangles and 2n border triangles. The rectangle counts as 5 points,
    // giving 3 and 10; the circle of 36 segments as 37, giving 35 + 74 = 109 triangles or 327
    // vertices.
    const std::vector<Case> cases = {
        {"line of thickness 0.5", [](DrawNode* n) { n->drawLine({0, 0}, {5, 5}, kRed, 0.5f); }, 0, 2},
        {"line of thickness 1", [](DrawNode* n) { n->drawLine({0, 0}, {5, 5}, kRed, 1); }, 0, 2},
        {"thick line, round caps",
         [](DrawNode* n) { n->drawLine({0, 0}, {5, 5}, kRed, 3, EndType::Round, EndType::Round); }, 18, 0},
        {"thick line, butt caps",
         [](DrawNode* n) { n->drawLine({0, 0}, {5, 5}, kRed, 3, EndType::Butt, EndType::Butt); }, 6, 0},
        {"thick line, one butt cap",
         [](DrawNode* n) { n->drawLine({0, 0}, {5, 5}, kRed, 3, EndType::Butt, EndType::Square); }, 12, 0},
        {"closed thin polyline gets its first point again",
         [](DrawNode* n) { n->drawPoly(kSquare, 4, true, kRed, 1); }, 0, 10},
        {"open thick polyline", [](DrawNode* n) { n->drawPoly(kSquare, 4, false, kRed, 2); }, 3 * 18, 0},
        {"solid rect without border",
         [](DrawNode* n) { n->drawSolidRect({0, 0}, {10, 10}, kRed, 0); }, 3 * 3, 0},
        {"solid rect with thin border",
         [](DrawNode* n) { n->drawSolidRect({0, 0}, {10, 10}, kRed, 1, kRed); }, 3 * (3 + 10), 0},
        {"circle of 36 segments", [](DrawNode* n) { n->drawCircle({0, 0}, 5, 0, 36, false, kRed); }, 0, 72},
        {"circle with a line to its centre",
         [](DrawNode* n) { n->drawCircle({0, 0}, 5, 0, 36, true, kRed); }, 0, 74},
        {"solid circle of 36 segments", [](DrawNode* n) { n->drawSolidCircle({0, 0}, 5, 0, 36, kRed); }, 327, 0},
        {"polygon of one point", [](DrawNode* n) { n->drawPoly(kSquare, 1, false, kRed, 2); }, 0, 0},
        {"circle of no segments", [](DrawNode* n) { n->drawCircle({0, 0}, 5, 0, 0, false, kRed, 2); }, 0, 0},
        {"solid circle of no segments", [](DrawNode* n) { n->drawSolidCircle({0, 0}, 5, 0, 0, kRed); }, 0, 0},
    };
    for (const Case& c : cases) {
        // Without this the counts would add up from case to case.
        node->clear();
        c.draw(node);
        EXPECT_EQ(node->getTriangles().size(), c.triangles) << c.shape;
        EXPECT_EQ(node->getLines().size(), c.lines) << c.shape;
        EXPECT_TRUE(node->getPoints().empty()) << c.shape;
    }
}

TEST_F(DrawNodeTest, ThickSquareCappedLineExtendsHalfItsWidthBeyondBothEnds)
{
    // Width 4 gives a half width of 2, so the line from x = 0 to 10 covers -2 to 12 along its
    // length and -2 to 2 across.
    node->drawLine({0, 0}, {10, 0}, kRed, 4, EndType::Square, EndType::Square);
    const auto& vertices = node->getTriangles();
    ASSERT_EQ(vertices.size(), 18u);
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (const auto& v : vertices) {
        minX = std::min(minX, v.position.x);
        maxX = std::max(maxX, v.position.x);
        minY = std::min(minY, v.position.y);
        maxY = std::max(maxY, v.position.y);
        // The float colour is stored as bytes, so 1.0 becomes 255.
        EXPECT_EQ(v.color, ax::Color4B(255, 0, 0, 255));
    }
    EXPECT_FLOAT_EQ(minX, -2);
    EXPECT_FLOAT_EQ(maxX, 12);
    EXPECT_FLOAT_EQ(minY, -2);
    EXPECT_FLOAT_EQ(maxY, 2);
    // The end cap's outer corner, then its anti-aliasing normals: none at the square corner, -n and n.
    EXPECT_EQ(vertices[0].position, Vec2(12, -2));
    EXPECT_FLOAT_EQ(vertices[0].texCoord.v, 0);
    EXPECT_FLOAT_EQ(vertices[1].texCoord.v, -1);
    EXPECT_FLOAT_EQ(vertices[2].texCoord.v, 1);
}

TEST_F(DrawNodeTest, RoundCapsFadeTheirCornersAlongTheDiagonal)
{
    node->drawLine({0, 0}, {10, 0}, kRed, 4, EndType::Round, EndType::Round);
    const auto& v = node->getTriangles();
    // q0 at the end cap takes -(n + t) with n = (0, 1) and t = (-1, 0).
    EXPECT_FLOAT_EQ(v[0].texCoord.u, 1);
    // The sum n + t is (-1, 1), and its negative (1, -1) gives the u and v checked here. A square
    // cap has zero at this corner.
    EXPECT_FLOAT_EQ(v[0].texCoord.v, -1);
}

TEST_F(DrawNodeTest, ThinBorderWhereTheOutlineTurnsBackStaysFiniteAndNearTheOutline)
{
    // Two segments: the outline runs out to (-10, 0) and straight back, so the corner's two edge
    // normals are opposite.
    node->drawSolidCircle({0, 0}, 10, 0, 2, kRed);
    // Two segments make an outline of 3 points, hence 1 fill triangle and 6 border triangles.
    // Opposite normals add up to zero, so a corner offset obtained by dividing by their sum would
    // be infinite or NaN.
    ASSERT_EQ(node->getTriangles().size(), 3u * (1 + 6));
    for (const auto& v : node->getTriangles()) {
        // Fatal on purpose: the distance checks below say little once a coordinate is not finite.
        ASSERT_TRUE(std::isfinite(v.position.x) && std::isfinite(v.position.y));
        EXPECT_LE(std::abs(v.position.x), 10 + 4.0f);
        EXPECT_LE(std::abs(v.position.y), 4.0f);
    }
}

// Each refused call must log exactly its listed messages and leave all three lists empty. The
// thickness is tested before the radius, so a circle with both at 0 logs the thickness message
// alone. A point of size 0 is dropped without a message.
TEST_F(DrawNodeTest, RefusedArgumentsLogTheirMessageAndDrawNothing)
{
    struct Case {
        const char* what;
        std::function<void(DrawNode*)> draw;
        std::vector<std::string> messages;
    };
    const std::vector<Case> cases = {
        {"line of thickness 0", [](DrawNode* n) { n->drawLine({0, 0}, {1, 1}, kRed, 0); },
         {"ax::DrawNode::drawLine: thickness <= 0\n"}},
        {"line of thickness -1", [](DrawNode* n) { n->drawLine({0, 0}, {1, 1}, kRed, -1); },
         {"ax::DrawNode::drawLine: thickness <= 0\n"}},
        {"polyline of thickness 0", [](DrawNode* n) { n->drawPoly(kSquare, 4, true, kRed, 0); },
         {"ax::DrawNode::drawPoly: thickness <= 0\n"}},
        {"circle of radius 0 and thickness 0", [](DrawNode* n) { n->drawCircle({0, 0}, 0, 0, 8, false, kRed, 0); },
         {"ax::DrawNode::drawCircle: thickness <= 0\n"}},
        {"circle of radius 0", [](DrawNode* n) { n->drawCircle({0, 0}, 0, 0, 8, false, kRed, 1); },
         {"ax::DrawNode::drawCircle: radius == 0\n"}},
        {"point of size 0", [](DrawNode* n) { n->drawPoint({0, 0}, 0, kRed); }, {}},
    };
    for (const Case& c : cases) {
        // Each comparison covers the whole list of messages, so those of the previous case have to
        // go first.
        capture.clear();
        c.draw(node);
        EXPECT_EQ(drawNodeMessages(), c.messages) << c.what;
        EXPECT_TRUE(node->getTriangles().empty() && node->getLines().empty() && node->getPoints().empty()) << c.what;
    }
}

TEST_F(DrawNodeTest, NegativeSolidCircleRadiusIsDrawnAsRadiusZeroAndNegativeRectBorderAsNone)
{
    node->drawSolidCircle({3, 4}, -3, 0, 8, kRed);
    EXPECT_EQ(drawNodeMessages(), std::vector<std::string>{"ax::DrawNode::drawSolidCircle: radius < 0, changed to 0\n"});
    // Eight segments count as 9 points: 7 fill triangles and 18 border triangles. The radius is
    // changed to 0 but the shape is still drawn.
    ASSERT_EQ(node->getTriangles().size(), 3u * (7 + 18));
    // The fill comes first in the list, so the first 21 vertices are the fill, and with radius 0
    // they all sit on the centre. The border vertices after them are not compared.
    for (size_t i = 0; i < 3 * 7; ++i)
        EXPECT_EQ(node->getTriangles()[i].position, Vec2(3, 4));

    node->clear();
    capture.clear();
    node->drawSolidRect({0, 0}, {10, 10}, kRed, -2, kRed);
    EXPECT_EQ(drawNodeMessages(), std::vector<std::string>{"ax::DrawNode::drawSolidRect: thickness < 0, changed to 0\n"});
    // Nine vertices are the fill alone; a border would have added 30.
    EXPECT_EQ(node->getTriangles().size(), 9u);
}

TEST_F(DrawNodeTest, DrawsTrianglesThenPointsThenLinesWithOneCommandEachAndNoneWhenEmpty)
{
    renderNode(node);
    EXPECT_TRUE(gpu->draws.empty());

    node->drawPoint({1, 2}, 4, kRed);
    ASSERT_EQ(node->getPoints().size(), 1u);
    // For a point, the u coordinate carries its size.
    EXPECT_FLOAT_EQ(node->getPoints()[0].texCoord.u, 4);
    renderNode(node);
    ASSERT_EQ(gpu->draws.size(), 1u);
    EXPECT_EQ(gpu->draws[0].primitive, ax::backend::PrimitiveType::POINT);
    EXPECT_EQ(gpu->draws[0].count, 1u);

    node->drawLine({0, 0}, {5, 0}, kRed);
    node->drawSolidRect({0, 0}, {5, 5}, kRed);
    node->drawPoint({3, 3}, 2, kRed);
    renderNode(node);
    using ax::backend::PrimitiveType;
    // The record covers the latest render only: three draws here, although an earlier render had
    // already made one. The order is fixed by kind, not by call, since the line was added before
    // the rectangle.
    EXPECT_EQ(drawnPrimitives(), (std::vector<PrimitiveType>{PrimitiveType::TRIANGLE, PrimitiveType::POINT,
                                                             PrimitiveType::LINE}));
    EXPECT_EQ(gpu->draws[0].count, 9u);
    // The point from the first render is still in its list, so both points go out in one draw.
    EXPECT_EQ(gpu->draws[1].count, 2u);
    EXPECT_EQ(gpu->draws[2].count, 2u);

    node->clear();
    renderNode(node);
    EXPECT_TRUE(gpu->draws.empty());
    // Rendering with empty lists lets go of the vertex buffers.
    EXPECT_EQ(node->getTrianglesCommand().getVertexBuffer(), nullptr);
    EXPECT_EQ(node->getPointsCommand().getVertexBuffer(), nullptr);
    EXPECT_EQ(node->getLinesCommand().getVertexBuffer(), nullptr);
}

TEST_F(DrawNodeTest, ListsAreUploadedOnlyAfterTheyChangedAndFadingUploadsNothing)
{
    node->drawSolidRect({0, 0}, {5, 5}, kRed);
    renderNode(node);
    // The cast relies on the recording device handing out RecordingBuffer objects, which count
    // their updates and keep their contents.
    auto* uploaded = static_cast<ax::test::RecordingBuffer*>(node->getTrianglesCommand().getVertexBuffer());
    ASSERT_NE(uploaded, nullptr);
    EXPECT_EQ(uploaded->contents.size(), 9u * sizeof(ax::TexturedVertex2D));

    // Opacity does not touch the stored vertices, so the same buffer is drawn again and its update
    // count stays at 1.
    node->setOpacity(128);
    renderNode(node);
    EXPECT_EQ(node->getTrianglesCommand().getVertexBuffer(), uploaded);
    EXPECT_EQ(uploaded->updates, 1u);
    EXPECT_EQ(gpu->draws.size(), 1u);

    node->drawSolidRect({0, 0}, {5, 5}, kRed);
    renderNode(node);
    // The second rectangle is appended to the first, so 9 + 9 vertices are drawn after the new
    // upload.
    EXPECT_EQ(node->getTrianglesCommand().getVertexDrawCount(), 18u);
}

TEST_F(DrawNodeTest, ShapesRedrawnAfterAClearReuseTheirBufferUntilTheyOutgrowIt)
{
    // Clears, refills and only then renders. The lists are not empty when the render happens, so
    // the buffer is kept; a render between the clear and the refill would let it go.
    auto drawRects = [&](int count) {
        node->clear();
        for (int i = 0; i < count; ++i)
            node->drawSolidRect({0, 0}, {5, 5}, kRed);
        renderNode(node);
    };
    drawRects(2);
    // Read after the first render, which had to make the buffer, so later differences count only
    // extra ones.
    const int32_t made = device->driver->buffersMade;
    drawRects(2);
    drawRects(1);
    EXPECT_EQ(device->driver->buffersMade, made) << "a node redrawn every frame makes no buffer per frame";
    EXPECT_EQ(node->getTrianglesCommand().getVertexDrawCount(), 9u) << "only what is drawn now";
    // Five rectangles need 45 vertices where the buffer was made for 18, so one larger buffer is
    // made.
    drawRects(5);
    EXPECT_EQ(device->driver->buffersMade, made + 1);
    EXPECT_EQ(node->getTrianglesCommand().getVertexDrawCount(), 45u);
    auto* grown = static_cast<ax::test::RecordingBuffer*>(node->getTrianglesCommand().getVertexBuffer());
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(grown->contents.size(), 45u * sizeof(ax::TexturedVertex2D));
}

// The flag follows the blend function when the node is drawn, not when the function is set, so it
// still reads true right after the setter. Additive blending turns it back on at the following
// draw.
TEST_F(DrawNodeTest, NonPremultipliedBlendTurnsTheColourPremultipliedFlagOffAtTheNextDraw)
{
    node->drawPoint({1, 1}, 3, kRed);
    renderNode(node);
    EXPECT_TRUE(node->isColorPremultiplied());
    ASSERT_EQ(gpu->draws.size(), 1u);
    EXPECT_TRUE(gpu->draws[0].blend.blendEnabled);
    EXPECT_EQ(gpu->draws[0].blend.destinationAlphaBlendFactor, ax::backend::BlendFactor::ONE_MINUS_SRC_ALPHA);

    node->setBlendFunc(ax::BlendFunc::ALPHA_NON_PREMULTIPLIED);
    EXPECT_TRUE(node->isColorPremultiplied());
    renderNode(node);
    EXPECT_FALSE(node->isColorPremultiplied());
    // Index 0 is this render's own draw, because the record starts over with each render.
    EXPECT_EQ(gpu->draws[0].blend.sourceRGBBlendFactor, ax::backend::BlendFactor::SRC_ALPHA);

    node->setBlendFunc(ax::BlendFunc::ADDITIVE);
    renderNode(node);
    EXPECT_TRUE(node->isColorPremultiplied());
    EXPECT_EQ(gpu->draws[0].blend.destinationRGBBlendFactor, ax::backend::BlendFactor::ONE);
}

class DrawNodeGLTest : public ax::test::GLSceneFixture {};

TEST_F(DrawNodeGLTest, SolidRectCoversItsAreaAndFadingScalesItInTheShader)
{
    DrawNode* node = DrawNode::create();
    node->drawSolidRect({16, 16}, {48, 48}, Color4F(1, 0, 0, 1));
    renderFrame(node);
    EXPECT_EQ(pixelAt(32, 32), (ax::test::Pixel{255, 0, 0, 255}));
    EXPECT_EQ(pixelAt(8, 8), (ax::test::Pixel{0, 0, 0, 255}));

    // Opacity 128 of 255 takes full red to about 128 over black. Applied twice it would give about
    // 64, well outside the tolerance of 2.
    node->setOpacity(128);
    renderFrame(node);
    const ax::test::Pixel faded = pixelAt(32, 32);
    EXPECT_NEAR(faded[0], 128, 2);
    EXPECT_EQ(faded[1], 0);
    // Reads OpenGL's error flag after both frames, so an error raised in either one shows up here.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}
