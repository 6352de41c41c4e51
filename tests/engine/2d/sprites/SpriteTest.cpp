/*
 * Checks the geometry, colour, blending, program state and drawing of sprites built from textures
 * and frames of known sizes, so that expected corners and texture coordinates can be worked out by
 * hand. Most tests create a sprite, change one property and read the vertices back at once,
 * without rendering. The drawing tests instead pass sprites to the fixture's renderer, call
 * render() and inspect what the recording command buffer received. Nine-slice tests add a helper
 * that builds a sliced sprite and reads its vertex grid. The fixture's message capture is shared
 * state, so tests that expect silence clear it first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "2d/Animation.h"
#include "2d/AnimationCache.h"
#include "2d/AnimationFrame.h"
#include "2d/sprites/Sprite.h"
#include "2d/sprites/SpriteBatchNode.h"
#include "2d/sprites/SpriteFrame.h"
#include "base/Camera.h"
#include "base/Scene.h"
#include "renderer/TextureAtlas.h"
#include "renderer/TextureCache.h"
#include "renderer/backend/ProgramState.h"
#include "SpriteTestSupport.h"

namespace {

using ax::Rect;
using ax::Size;
using ax::Sprite;
using ax::SpriteFrame;
using ax::Vec2;
using Mode = ax::Sprite::RenderMode;

class SpriteTest : public ax::test::SpriteFixture {};

// The label goes into the failure message because a failure inside this helper is reported at the
// helper's own line, which does not tell which corner was wrong. The z coordinate is not compared.
void expectPosition(const ax::TexturedVertex& v, float x, float y, const char* which)
{
    EXPECT_FLOAT_EQ(v.position.x, x) << which;
    EXPECT_FLOAT_EQ(v.position.y, y) << which;
}

void expectUV(const ax::TexturedVertex& v, float u, float vv, const char* which)
{
    EXPECT_FLOAT_EQ(v.texCoord.u, u) << which;
    EXPECT_FLOAT_EQ(v.texCoord.v, vv) << which;
}

TEST_F(SpriteTest, PlainSpriteShowsTheWhiteTextureWithStraightAlpha)
{
    Sprite* sprite = Sprite::create();
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->getTexture(), director->getTextureCache()->getWhiteTexture());
    EXPECT_EQ(sprite->getTextureRect().size, Size());
    EXPECT_EQ(sprite->getContentSize(), Size());
    EXPECT_EQ(sprite->getAnchorPoint(), Vec2(0.5f, 0.5f));
    EXPECT_EQ(sprite->getQuad().tl.color, ax::Color4B(255, 255, 255, 255));
    EXPECT_EQ(sprite->getQuad().br.color, ax::Color4B(255, 255, 255, 255));
    EXPECT_EQ(sprite->getBlendFunc(), ax::BlendFunc::ALPHA_NON_PREMULTIPLIED);
    EXPECT_FALSE(sprite->isColorPremultiplied());
    EXPECT_EQ(sprite->getRenderMode(), Mode::QUAD);
    EXPECT_EQ(sprite->getAtlasIndex(), -1);
    EXPECT_LE(sprite->getDescription().size(), 99u);
    // The texture ID differs from run to run, so only the fixed part of the text up to the hex
    // prefix is compared.
    EXPECT_NE(sprite->getDescription().find("<Sprite | Tag = -1, TextureID = 0x"), std::string::npos);
}

TEST_F(SpriteTest, CreationFailsWithoutItsSource)
{
    capture.clear();
    EXPECT_EQ(Sprite::createWithSpriteFrame(nullptr), nullptr);
    EXPECT_EQ(Sprite::createWithSpriteFrameName("missing.png"), nullptr);
    EXPECT_EQ(Sprite::createWithFile(""), nullptr);
    EXPECT_TRUE(capture.empty());
    // This case stands after the check for silence, so a message logged for a missing file does
    // not fail the test. The three cases above must fail without logging.
    EXPECT_EQ(Sprite::createWithFile("no-such-image.png"), nullptr);
}

// Rect 20x10 cut from an untrimmed 40x40 image, its centre offset by (2, -3).
TEST_F(SpriteTest, TrimmedFrameSitsAtItsOffsetInsideTheUntrimmedBox)
{
    ax::Texture2D* texture = makeTexture(64, 64);
    // The frame's lower-left corner inside the box is half the spare space plus the offset: x =
    // (40 - 20) / 2 + 2 = 12 and y = (40 - 10) / 2 - 3 = 12. The content size is the untrimmed
    // 40x40, not the rect.
    SpriteFrame* frame = SpriteFrame::createWithTexture(texture, {4, 8, 20, 10}, false, {2, -3}, {40, 40});
    Sprite* sprite = Sprite::createWithSpriteFrame(frame);
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->getContentSize(), Size(40, 40));
    EXPECT_EQ(sprite->getSpriteFrame(), frame);
    EXPECT_TRUE(sprite->isFrameDisplayed(frame));

    struct Case {
        bool flipX, flipY;
        float x1, y1;
    };
    // A flip negates the offset on its axis: x becomes 10 - 2 = 8 and y becomes 15 + 3 = 18. The
    // same sprite goes through the four cases, so going from one to the next also checks that a
    // flip can be undone.
    const Case cases[] = {{false, false, 12, 12}, {true, false, 8, 12}, {false, true, 12, 18}, {true, true, 8, 18}};
    for (const Case& c : cases) {
        sprite->setFlippedX(c.flipX);
        sprite->setFlippedY(c.flipY);
        EXPECT_EQ(sprite->getOffsetPosition(), Vec2(c.x1, c.y1)) << c.flipX << c.flipY;
        // The quad is read again after the flips of this case. Its size stays 20x10 throughout;
        // only its origin moves.
        const ax::TexturedQuad& q = sprite->getQuad();
        expectPosition(q.bl, c.x1, c.y1, "bottom-left");
        expectPosition(q.tr, c.x1 + 20, c.y1 + 10, "top-right");
        // Flips mirror the texture coordinates, not the positions.
        const float left = 4 / 64.0f, right = 24 / 64.0f, top = 8 / 64.0f, bottom = 18 / 64.0f;
        expectUV(q.bl, c.flipX ? right : left, c.flipY ? top : bottom, "bottom-left");
        expectUV(q.tr, c.flipX ? left : right, c.flipY ? bottom : top, "top-right");
    }
}

TEST_F(SpriteTest, QuadStretchesWithTheContentSizeUnlessStretchingIsOff)
{
    ax::Texture2D* texture = makeTexture(64, 64);
    SpriteFrame* frame = SpriteFrame::createWithTexture(texture, {0, 0, 20, 10}, false, {2, -3}, {40, 40});
    Sprite* sprite = Sprite::createWithSpriteFrame(frame);
    // The stretch is measured against the untrimmed size, 80 / 40 = 2, and it scales the offset
    // position as well: 12 * 2 = 24 on both axes. The 20x10 rect becomes 40x20, which puts the top
    // right at (64, 44).
    sprite->setContentSize(Size(80, 80));
    EXPECT_EQ(sprite->getStretchFactor(), Vec2(2, 2));
    EXPECT_EQ(sprite->getOffsetPosition(), Vec2(24, 24));
    expectPosition(sprite->getQuad().tr, 24 + 40, 24 + 20, "stretched top-right");

    Sprite* plain = Sprite::createWithTexture(makeTexture(40, 20));
    // With stretching off the quad keeps its 40x20 size and is centred in the new box: (100 - 40)
    // / 2 = 30 and (50 - 20) / 2 = 15, so it ends at (70, 35).
    plain->setStretchEnabled(false);
    plain->setContentSize(Size(100, 50));
    expectPosition(plain->getQuad().bl, 30, 15, "centred bottom-left");
    expectPosition(plain->getQuad().tr, 70, 35, "centred top-right");

    // Every rect change puts the content size back to the untrimmed size.
    sprite->setTextureRect(Rect(0, 0, 16, 16));
    EXPECT_EQ(sprite->getContentSize(), Size(16, 16));
}

// A sprite without an image has a zero-sized rect, so dividing the content size by it would give
// 10 / 0. The factor has to fall back to 1, or infinite or NaN positions would reach the vertices.
TEST_F(SpriteTest, ZeroSizedRectsStretchByOneInsteadOfInfinity)
{
    Sprite* sprite = Sprite::create();
    sprite->setContentSize(Size(10, 10));
    EXPECT_EQ(sprite->getStretchFactor(), Vec2(1, 1));
    // Top left and bottom right are opposite corners, so together they cover both x edges and both
    // y edges of the quad.
    for (const ax::TexturedVertex* v : {&sprite->getQuad().tl, &sprite->getQuad().br}) {
        EXPECT_TRUE(std::isfinite(v->position.x));
        EXPECT_TRUE(std::isfinite(v->position.y));
    }
}

TEST_F(SpriteTest, TextureCoordinatesFollowRotationAndFlips)
{
    ax::Texture2D* texture = makeTexture(256, 128);
    // A rotated rect lies on its side in the texture: the 30x40 rect covers 40 texels across and
    // 30 down. That makes right 10 + 40 = 50 and bottom 20 + 30 = 50, while the content size stays
    // 30x40.
    const float left = 10 / 256.0f, right = 50 / 256.0f, top = 20 / 128.0f, bottom = 50 / 128.0f;
    Sprite* sprite = Sprite::createWithTextureRect(texture, Rect(10, 20, 30, 40), true);
    // This is a reference into the sprite, so the checks after each flip see the updated corners
    // without fetching the quad again.
    const ax::TexturedQuad& q = sprite->getQuad();
    expectUV(q.bl, left, top, "bottom-left");
    expectUV(q.br, left, bottom, "bottom-right");
    expectUV(q.tl, right, top, "top-left");
    expectUV(q.tr, right, bottom, "top-right");
    EXPECT_EQ(sprite->getContentSize(), Size(30, 40));

    // Rotated, a horizontal flip swaps top and bottom and a vertical one left and right.
    sprite->setFlippedX(true);
    expectUV(q.bl, left, bottom, "flipped x bottom-left");
    expectUV(q.tr, right, top, "flipped x top-right");
    // The horizontal flip is taken back first, so that the next checks show the vertical flip
    // alone.
    sprite->setFlippedX(false);
    sprite->setFlippedY(true);
    expectUV(q.bl, right, top, "flipped y bottom-left");
    expectUV(q.tr, left, bottom, "flipped y top-right");
}

TEST_F(SpriteTest, PremultipliedTexturesPremultiplyTheVertexColour)
{
    Sprite* sprite = Sprite::createWithTexture(makeTexture(4, 4, true));
    EXPECT_EQ(sprite->getBlendFunc(), ax::BlendFunc::ALPHA_PREMULTIPLIED);
    sprite->setColor(ax::Color3B(255, 128, 0));
    // Colour channels are scaled by opacity / 255: 255 * 128 / 255 = 128, 128 * 128 / 255 = 64
    // after rounding down, and 0 stays 0. Alpha itself is kept at 128.
    sprite->setOpacity(128);
    EXPECT_EQ(sprite->getQuad().tl.color, ax::Color4B(128, 64, 0, 128));
    // The triangles have to show the same colour as the quad. Index 3 is the bottom-right corner,
    // as the vertices run top left, bottom left, top right, bottom right.
    EXPECT_EQ(sprite->getPolygonInfo().getTriangles().verts[3].color, ax::Color4B(128, 64, 0, 128));

    // Changing to a texture with straight alpha has to recompute the vertex colour from the colour
    // that was set, 255, 128, 0. Working back from the premultiplied 128, 64, 0 would lose
    // precision.
    sprite->setTexture(makeTexture(4, 4, false));
    EXPECT_EQ(sprite->getBlendFunc(), ax::BlendFunc::ALPHA_NON_PREMULTIPLIED);
    EXPECT_EQ(sprite->getQuad().tl.color, ax::Color4B(255, 128, 0, 128));
}

// Centre (0.25, 0.25, 0.5, 0.5) of a 40x40 rect: pieces 10, 20, 10 wide and high.
class NineSliceTest : public SpriteTest {
protected:
    // The texture is 64x64 but the rect only 40x40, so texture coordinates are fractions of 64 and
    // positions are measured from the rect. Slicing is set before the size, so the resize already
    // works on the grid.
    Sprite* makeSliced(const Size& contentSize)
    {
        Sprite* sprite = Sprite::createWithTextureRect(makeTexture(64, 64), Rect(0, 0, 40, 40), false);
        sprite->setCenterRectNormalized(Rect(0.25f, 0.25f, 0.5f, 0.5f));
        sprite->setContentSize(contentSize);
        return sprite;
    }

    // The grid holds four vertices per row, bottom row first, so the vertex at a row and column
    // has index row * 4 + column. The x positions of the bottom row therefore describe the
    // columns.
    static std::vector<float> columns(const Sprite* sprite)
    {
        const ax::TexturedVertex* grid = sprite->getPolygonInfo().getTriangles().verts;
        return {grid[0].position.x, grid[1].position.x, grid[2].position.x, grid[3].position.x};
    }

    // Steps of four walk up the leftmost column of the grid. Like columns(), this returns copies,
    // which stay valid when the sprite is resized afterwards.
    static std::vector<float> rows(const Sprite* sprite)
    {
        const ax::TexturedVertex* grid = sprite->getPolygonInfo().getTriangles().verts;
        return {grid[0].position.y, grid[4].position.y, grid[8].position.y, grid[12].position.y};
    }
};

TEST_F(NineSliceTest, CentreStretchesWhileTheBordersKeepTheirSize)
{
    // The borders take 10 + 10 of the 80 width, leaving 60 for a centre that is 20 wide, hence a
    // factor of 3. The height already equals the rect's 40, so its factor is 1.
    Sprite* sprite = makeSliced(Size(80, 40));
    EXPECT_EQ(sprite->getRenderMode(), Mode::SLICE9);
    EXPECT_EQ(sprite->getStretchFactor(), Vec2(3, 1));
    EXPECT_EQ(columns(sprite), (std::vector<float>{0, 10, 70, 80}));
    EXPECT_EQ(rows(sprite), (std::vector<float>{0, 10, 30, 40}));

    const auto& triangles = sprite->getPolygonInfo().getTriangles();
    ASSERT_EQ(triangles.vertCount, 16u);
    // Nine cells of two triangles take 9 * 6 = 54 indices over the 4x4 vertices.
    ASSERT_EQ(triangles.indexCount, 54u);
    const std::vector<uint16_t> firstCell(triangles.indices, triangles.indices + 6);
    EXPECT_EQ(firstCell, (std::vector<uint16_t>{4, 0, 5, 1, 5, 0}));
    // The last cell is the top right one, with corners 10, 11, 14 and 15. Its indices end on its
    // bottom-left corner, just as the first cell's end on vertex 0.
    EXPECT_EQ(triangles.indices[53], 10);
    // Texture u of the grid columns: the cuts of the unstretched rect.
    const float cuts[4] = {0, 10, 30, 40};
    for (int col = 0; col < 4; ++col)
        EXPECT_FLOAT_EQ(triangles.verts[col].texCoord.u, cuts[col] / 64) << col;
    // The bottom row samples the bottom of the rect, the largest v.
    EXPECT_FLOAT_EQ(triangles.verts[0].texCoord.v, 40 / 64.0f);
    EXPECT_FLOAT_EQ(triangles.verts[12].texCoord.v, 0);
    // The normalized centre is read back here in units of the 40x40 rect: 0.25 * 40 = 10 and 0.5 *
    // 40 = 20.
    EXPECT_EQ(sprite->getCenterRect(), Rect(10, 10, 20, 20));
}

TEST_F(NineSliceTest, NarrowContentSplitsTheSideColumnsAndFlipsMirrorTheGrid)
{
    // The two 10-wide borders do not fit into 15, so the centre collapses to nothing and each side
    // column gets 15 / 2 = 7.5. Without this the centre would have a negative width and the
    // columns would overlap.
    Sprite* sprite = makeSliced(Size(15, 40));
    EXPECT_EQ(sprite->getStretchFactor().x, 0);
    EXPECT_EQ(columns(sprite), (std::vector<float>{0, 7.5f, 7.5f, 15}));

    sprite->setContentSize(Size(80, 40));
    // A flip leaves the vertex positions in ascending order and reverses the texture coordinates
    // instead: the left column now samples u = 40 / 64 and the right one u = 0.
    sprite->setFlippedX(true);
    EXPECT_EQ(columns(sprite), (std::vector<float>{0, 10, 70, 80}));
    const ax::TexturedVertex* grid = sprite->getPolygonInfo().getTriangles().verts;
    EXPECT_FLOAT_EQ(grid[0].texCoord.u, 40 / 64.0f);
    EXPECT_FLOAT_EQ(grid[3].texCoord.u, 0);
}

TEST_F(NineSliceTest, ZeroWidthCentreStretchesByZeroInsteadOfInfinity)
{
    Sprite* sprite = Sprite::createWithTextureRect(makeTexture(64, 64), Rect(0, 0, 40, 40), false);
    // The centre has no width, so the side columns are 20 each and the 40 units left over would be
    // divided by 0. The factor has to be 0 to keep the positions finite.
    sprite->setCenterRectNormalized(Rect(0.5f, 0.25f, 0, 0.5f));
    sprite->setContentSize(Size(80, 40));
    EXPECT_EQ(sprite->getStretchFactor().x, 0);
    const auto& triangles = sprite->getPolygonInfo().getTriangles();
    for (uint32_t i = 0; i < triangles.vertCount; ++i)
        EXPECT_TRUE(std::isfinite(triangles.verts[i].position.x)) << i;
}

TEST_F(NineSliceTest, CentreRectChangesOnlyWhereTheyApply)
{
    Sprite* sprite = makeSliced(Size(40, 40));
    // The address of the vertices shows whether the grid was rebuilt: setting the centre rect it
    // already has must leave the same storage in place.
    const ax::TexturedVertex* grid = sprite->getPolygonInfo().getTriangles().verts;
    sprite->setCenterRectNormalized(Rect(0.25f, 0.25f, 0.5f, 0.5f));
    EXPECT_EQ(sprite->getPolygonInfo().getTriangles().verts, grid);

    // A centre that covers the whole rect leaves no borders, so the sprite goes back to a plain
    // quad. Its triangles then point at the sprite's own quad, which starts with the top-left
    // vertex.
    sprite->setCenterRectNormalized(Rect(0, 0, 1, 1));
    EXPECT_EQ(sprite->getRenderMode(), Mode::QUAD);
    EXPECT_EQ(sprite->getPolygonInfo().getTriangles().vertCount, 4u);
    EXPECT_EQ(sprite->getPolygonInfo().getTriangles().verts, &sprite->getQuad().tl);

    Sprite* empty = Sprite::create();
    capture.clear();
    // A sprite with an empty rect has nothing to slice. The call is ignored without a message,
    // unlike the polygon case below.
    empty->setCenterRect(Rect(1, 1, 1, 1));
    EXPECT_EQ(empty->getRenderMode(), Mode::QUAD);
    EXPECT_TRUE(capture.empty());

    SpriteFrame* frame = SpriteFrame::createWithTexture(makeTexture(8, 8), {0, 0, 8, 8}, false, {}, {8, 8});
    ax::TexturedVertex verts[3] = {};
    verts[1].position = {8, 0, 0};
    verts[2].position = {0, 8, 0};
    uint16_t indices[3] = {0, 1, 2};
    ax::SpritePolygon polygon;
    polygon.setTriangles({verts, indices, 3, 3});
    // Polygon info on the frame makes the sprite a mesh. A mesh has no grid to slice, so
    // setCenterRect() keeps the mode and logs a message.
    frame->setPolygonInfo(polygon);
    Sprite* mesh = Sprite::createWithSpriteFrame(frame);
    mesh->setCenterRect(Rect(2, 2, 4, 4));
    EXPECT_EQ(mesh->getRenderMode(), Mode::POLYGON);
    EXPECT_TRUE(capture.contains("Sprite::setCenterRect() only works with QUAD and SLICE9 render modes"));
}

TEST_F(SpriteTest, PolygonFlipsMirrorTheMeshAndTwoFlipsRestoreIt)
{
    // The mesh has no symmetry about the middle of the 8x8 box in y, and its first vertex is off
    // centre in x, so each flip moves a vertex that the checks can see.
    SpriteFrame* frame = SpriteFrame::createWithTexture(makeTexture(8, 8), {0, 0, 8, 8}, false, {}, {8, 8});
    ax::TexturedVertex verts[3] = {};
    verts[0].position = {1, 2, 0};
    verts[1].position = {7, 2, 0};
    verts[2].position = {4, 6, 0};
    uint16_t indices[3] = {0, 1, 2};
    ax::SpritePolygon polygon;
    polygon.setTriangles({verts, indices, 3, 3});
    frame->setPolygonInfo(polygon);

    Sprite* sprite = Sprite::createWithSpriteFrame(frame);
    ASSERT_EQ(sprite->getRenderMode(), Mode::POLYGON);
    const ax::TexturedVertex* mesh = sprite->getPolygonInfo().getTriangles().verts;
    sprite->setFlippedX(true);
    // Vertices are mirrored inside the 8x8 box: x = 8 - 1 = 7 here, and y = 8 - 6 = 2 for the
    // third vertex below. For a polygon the positions change, not the texture coordinates as with
    // a quad.
    expectPosition(mesh[0], 7, 2, "flipped");
    sprite->setFlippedY(true);
    expectPosition(mesh[2], 4, 2, "flipped twice");
    sprite->setFlippedX(false);
    sprite->setFlippedY(false);
    for (int i = 0; i < 3; ++i)
        expectPosition(mesh[i], verts[i].position.x, verts[i].position.y, "restored");

    // A flipped sprite that is given a polygon frame shows it flipped.
    Sprite* flipped = Sprite::createWithTexture(makeTexture(8, 8));
    flipped->setFlippedX(true);
    flipped->setSpriteFrame(frame);
    expectPosition(flipped->getPolygonInfo().getTriangles().verts[0], 7, 2, "set on a flipped sprite");
    // A mesh does not follow the content size, so the call has to say so in the log.
    sprite->setContentSize(Size(30, 30));
    EXPECT_TRUE(capture.contains("doesn't stretch the sprite when using QUAD_BATCHNODE or POLYGON"));
}

TEST_F(SpriteTest, MissingFramesAndAnimationsLeaveTheSpriteAsItIs)
{
    ax::Texture2D* texture = makeTexture(32, 32);
    SpriteFrame* first = SpriteFrame::createWithTexture(texture, {0, 0, 8, 8}, false, {}, {8, 8});
    SpriteFrame* second = SpriteFrame::createWithTexture(texture, {8, 0, 16, 16}, false, {}, {16, 16});
    Sprite* sprite = Sprite::createWithSpriteFrame(first);
    // A null frame, a name missing from the cache and an unknown animation must each leave the
    // frame set at creation in place.
    sprite->setSpriteFrame(nullptr);
    sprite->setSpriteFrameByName("not-in-cache.png");
    sprite->setDisplayFrameFromAnimation("no-such-animation", 0);
    EXPECT_EQ(sprite->getSpriteFrame(), first);

    ax::AnimationFrame* step = ax::AnimationFrame::create(second, 1, {});
    ax::AnimationCache::getInstance()->addAnimation(ax::Animation::createWithAnimationFrames({step}, 0.1f, 1),
                                                    "walk");
    // The animation has a single frame, so index 1 is just past its end and must be ignored; index
    // 0 below is the valid one.
    sprite->setDisplayFrameFromAnimation("walk", 1);
    EXPECT_EQ(sprite->getSpriteFrame(), first);
    sprite->setDisplayFrameFromAnimation("walk", 0);
    EXPECT_EQ(sprite->getSpriteFrame(), second);
    EXPECT_EQ(sprite->getContentSize(), Size(16, 16));
    // The cache is a singleton that would outlive this test, so it is destroyed to keep the
    // animation and its frame from reaching later tests.
    ax::AnimationCache::destroyInstance();
}

TEST_F(SpriteTest, FrameDescribingWhatIsShownWhenNoneWasSet)
{
    ax::Texture2D* texture = makeTexture(32, 32);
    Sprite* sprite = Sprite::createWithTextureRect(texture, Rect(2, 4, 6, 8), true);
    // No frame was ever set, so the sprite has to describe its current texture, rect and rotation
    // in a frame, and must recognise that frame as the one it displays.
    SpriteFrame* shown = sprite->getSpriteFrame();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->getTexture(), texture);
    EXPECT_EQ(shown->getRect(), Rect(2, 4, 6, 8));
    EXPECT_TRUE(shown->isRotated());
    EXPECT_TRUE(sprite->isFrameDisplayed(shown));
}

TEST_F(SpriteTest, SameSamplerKeepsTheProgramStateAndCustomProgramsAreNeverReplaced)
{
    Sprite* sprite = Sprite::createWithTexture(makeTexture(4, 4));
    ax::backend::ProgramState* state = sprite->getProgramState();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(sprite->getTrianglesCommand().getPipelineDescriptor().programState, state);
    // The second texture differs only in size, so the program state, and whatever was set on it,
    // must be kept.
    sprite->setTexture(makeTexture(8, 8));
    EXPECT_EQ(sprite->getProgramState(), state);

    auto* program = new ax::test::RecordingProgram();
    program->setProgramIds(ax::backend::ProgramType::CUSTOM_PROGRAM, 0x1234);
    auto* custom = new ax::backend::ProgramState(program);
    // The state has been built from the program, so the test gives up its own reference here. It
    // never releases the state itself, which is handed over with the true argument below.
    program->release();
    sprite->setProgramState(custom, true);
    ax::Texture2D* dual = makeTexture(4, 4);
    // Passing through no texture is the harder case, because the sprite then has to choose a
    // texture and could choose a program along with it. The custom state must survive both
    // changes.
    sprite->setTexture(nullptr);
    sprite->setTexture(dual);
    EXPECT_EQ(sprite->getProgramState(), custom);
    EXPECT_EQ(sprite->getTexture(), dual);
}

TEST_F(SpriteTest, DrawingQueuesOneTrianglesCommandWithTheQuad)
{
    Sprite* sprite = Sprite::createWithTextureRect(makeTexture(16, 16, true), Rect(0, 0, 8, 4), false);
    ax::Mat4 transform;
    // draw() only queues a command; the draw reaches the command buffer in render(). The count of
    // 6 is the two triangles of one quad.
    sprite->draw(renderer.get(), transform, ax::Node::FLAGS_TRANSFORM_DIRTY);
    renderer->render();
    ASSERT_EQ(gpu->draws.size(), 1u);
    EXPECT_EQ(gpu->draws[0].count, 6u);
    EXPECT_EQ(gpu->draws[0].blend.sourceRGBBlendFactor, ax::backend::BlendFactor::ONE);
    EXPECT_EQ(gpu->draws[0].blend.destinationRGBBlendFactor, ax::backend::BlendFactor::ONE_MINUS_SRC_ALPHA);
    EXPECT_TRUE(gpu->draws[0].blend.blendEnabled);
}

// Plain sprites of one material in a row cost one draw together, with their corners already
// transformed; a sprite of its own program keeps its place between them.
TEST_F(SpriteTest, RowOfPlainSpritesDrawsOnceAndOthersKeepTheirPlace)
{
    // This has to be set before render(), because the checks below read the vertex bytes kept with
    // the draws.
    gpu->keepDrawnContents = true;
    ax::Texture2D* texture = makeTexture(16, 16);
    Sprite* first = Sprite::createWithTexture(texture);
    Sprite* own = Sprite::createWithTexture(texture);
    Sprite* second = Sprite::createWithTexture(texture);
    Sprite* third = Sprite::createWithTexture(texture);
    auto* program = new ax::test::RecordingProgram();
    program->setProgramIds(ax::backend::ProgramType::CUSTOM_PROGRAM, 0x1234);
    auto* custom = new ax::backend::ProgramState(program);
    program->release();
    own->setProgramState(custom, true);

    ax::Mat4 moved;
    ax::Mat4::createTranslation(100, 50, 0, &moved);
    for (Sprite* sprite : {first, own, second, third})
        sprite->draw(renderer.get(), moved, ax::Node::FLAGS_TRANSFORM_DIRTY);
    // Element 12 is the x translation, so the third sprite is queued again at x = 200. The draw
    // already queued was given the matrix while it still held 100.
    moved.m[12] = 200;
    third->draw(renderer.get(), moved, ax::Node::FLAGS_TRANSFORM_DIRTY);
    renderer->render();

    // The order is kept: the first sprite alone, then the one with its own program, then the
    // second, the third and the third again in one draw of 3 * 6 = 18 indices. Joining the first
    // with the last three would change what covers what.
    ASSERT_EQ(gpu->draws.size(), 3u);
    EXPECT_EQ(gpu->draws[0].count, 6u);
    EXPECT_EQ(gpu->draws[1].count, 6u);
    EXPECT_EQ(gpu->draws[1].programState, custom);
    EXPECT_EQ(gpu->draws[2].count, 18u);
    const auto* firstDrawn = reinterpret_cast<const ax::TexturedVertex*>(gpu->draws[0].vertexBytes.data());
    // The 16x16 sprite moved by (100, 50) spans 100 to 116 in x and 50 to 66 in y.
    expectPosition(firstDrawn[0], 100, 66, "first top-left");
    expectPosition(firstDrawn[3], 116, 50, "first bottom-right");
    // One flush staged all five quads; the last one is the third sprite drawn again.
    const auto* staged = reinterpret_cast<const ax::TexturedVertex*>(gpu->draws[2].vertexBytes.data());
    // With four vertices per quad the fifth quad starts at 4 * 4 = 16, and its second vertex is
    // the bottom left.
    expectPosition(staged[16 + 1], 200, 50, "the third sprite drawn again, bottom-left");
    expectUV(staged[16 + 1], 0, 1, "its bottom-left");
}

TEST_F(SpriteTest, SpritesOutOfTheDefaultCamerasViewAddNoCommand)
{
    installView(ax::Director::Projection::_2D);
    ax::Scene* scene = ax::Scene::create();
    director->runWithScene(scene);
    director->mainLoop();
    director->mainLoop();
    // The visiting camera is global, so it is put back to null before the test ends. The
    // visibility check in draw() uses it to decide whether a command is queued.
    ax::Camera::setVisitingCamera(scene->getDefaultCamera());
    Sprite* visible = Sprite::createWithTexture(makeTexture(16, 16));
    ax::Mat4 far;
    ax::Mat4::createTranslation(-5000, 0, 0, &far);
    // Shifted 5000 units to the left, the sprite is outside the view. The second draw() passes the
    // dirty flag too, so the visibility is worked out again for the new transform.
    visible->draw(renderer.get(), far, ax::Node::FLAGS_TRANSFORM_DIRTY);
    EXPECT_FALSE(visible->isInsideBounds());
    visible->draw(renderer.get(), ax::Mat4(), ax::Node::FLAGS_TRANSFORM_DIRTY);
    EXPECT_TRUE(visible->isInsideBounds());
    ax::Camera::setVisitingCamera(nullptr);
    // Draws recorded while the main loop ran are dropped, leaving the single draw of the visible
    // sprite to be counted.
    gpu->draws.clear();
    renderer->render();
    EXPECT_EQ(gpu->draws.size(), 1u);
}

}

