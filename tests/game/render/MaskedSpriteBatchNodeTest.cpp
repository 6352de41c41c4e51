/*
 * Draws masked sprites through a batch node into a small GL scene and checks both the pixels and
 * the bookkeeping behind them. Sprites added to the node become quads in its batch; a change to a
 * sprite puts it on a pending list, which the next drawn frame works off before the quads go out
 * as commands. Tests therefore change sprites, call drawFrame and only then read pixels, batch
 * indices or renderer counters. Colour and mask textures come from the fixture, where a shown
 * texel is red and a masked one leaves the dark background.
 */
#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "MaskedDrawFixture.h"
#include "render/MaskedQuadBatch.h"
#include "render/MaskedSprite.h"
#include "render/MaskedSpriteBatchNode.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"

namespace kelvor::test {
namespace {

class MaskedSpriteBatchNodeTest : public MaskedDrawFixture {
protected:
    MaskedSpriteBatchNode* makeNode(int64_t capacity)
    {
        MaskedSpriteBatchNode* node = MaskedSpriteBatchNode::create(colour, masks, capacity);
        scene->addChild(node);
        return node;
    }

    // Anchored at its lower left corner, the 16x16 sprite covers x to x + 16 and y to y + 16,
    // which lets the tests work out their pixels directly.
    MaskedSprite* makeSprite(const char* mask, float x, float y)
    {
        MaskedSprite* sprite = MaskedSprite::create(colour, masks);
        sprite->setMaskFrameName(mask);
        sprite->setAnchorPoint(ax::Vec2(0, 0));
        sprite->setPosition(ax::Vec2(x, y));
        return sprite;
    }
};

bool coloured(const Pixel& p)
{
    return p[0] > 200 && p[1] < 30 && p[2] < 30;
}

// The empty background passes as well, so dark tells that nothing was drawn here, not why.
bool dark(const Pixel& p)
{
    return p[0] < 30 && p[1] < 30 && p[2] < 30;
}

TEST_F(MaskedSpriteBatchNodeTest, AThreeByThreeBlockFixtureShowsOpaqueClearAndBorderMasks)
{
    MaskedSpriteBatchNode* node = makeNode(9);
    const char* columns[] = {"masks/opaque", "masks/clear", "masks/border"};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column)
            node->addChild(makeSprite(columns[column], float(2 + 20 * column), float(2 + 20 * row)));
    }
    drawFrame();
    EXPECT_EQ(node->getCommandCount(), 1u);
    for (int row = 0; row < 3; ++row) {
        const int y = 2 + 20 * row;
        // The 8-texel mask is stretched over 16 pixels, two to a texel: the border mask's edge is
        // 4 pixels wide, so offset 1 falls on the edge and 8 in the clear centre.
        for (const int offset : {1, 8, 14})
            EXPECT_TRUE(coloured(pixelAt(2 + offset, y + 8))) << "opaque mask, row " << row << " at " << offset;
        EXPECT_TRUE(dark(pixelAt(22 + 1, y + 8))) << "transparent mask, row " << row;
        EXPECT_TRUE(dark(pixelAt(22 + 8, y + 8))) << "transparent mask, row " << row;
        EXPECT_TRUE(coloured(pixelAt(42 + 1, y + 8))) << "border mask's left edge, row " << row;
        EXPECT_TRUE(coloured(pixelAt(42 + 8, y + 1))) << "border mask's bottom edge, row " << row;
        EXPECT_TRUE(dark(pixelAt(42 + 8, y + 8))) << "border mask's centre, row " << row;
    }
}

TEST_F(MaskedSpriteBatchNodeTest, ACapacityBelowOneHolds600QuadsAndThe601stSpriteGrowsItTo801)
{
    for (const int64_t capacity : {int64_t(0), int64_t(-3)})
        EXPECT_EQ(makeNode(capacity)->getQuadBatch()->getCapacity(), 600) << capacity;
    MaskedSpriteBatchNode* node = makeNode(600);
    for (int i = 0; i < 600; ++i)
        node->addChild(makeSprite("masks/opaque", 0, 0));
    EXPECT_EQ(node->getQuadBatch()->getCapacity(), 600);
    // 801 is 601 × 4 / 3 rounded down, so growth leaves room for 200 more sprites.
    node->addChild(makeSprite("masks/opaque", 0, 0));
    EXPECT_EQ(node->getQuadBatch()->getCapacity(), 801);
    EXPECT_EQ(node->getQuadBatch()->getCount(), 601);
}

TEST_F(MaskedSpriteBatchNodeTest, ChildrenBelowZeroComeBeforeTheirParentAndTheOthersAfterIt)
{
    MaskedSpriteBatchNode* node = makeNode(8);
    MaskedSprite* parent = makeSprite("masks/opaque", 0, 0);
    MaskedSprite* above = makeSprite("masks/opaque", 0, 0);
    MaskedSprite* below = makeSprite("masks/opaque", 0, 0);
    parent->addChildWithZOrder(above, 0);
    parent->addChildWithZOrder(below, -1);
    MaskedSprite* front = makeSprite("masks/opaque", 0, 0);
    // Added before parent but with the higher order, so the sort has to go by z-order and not by
    // insertion.
    node->addChildWithZOrder(front, 2);
    node->addChildWithZOrder(parent, 1);
    drawFrame();
    const std::vector<MaskedSprite*> expected = {below, parent, above, front};
    EXPECT_EQ(node->getDescendants(), expected);
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(expected[i]->getBatchIndex(), int64_t(i));
    // A child added to an attached sprite joins the batch and takes its place at the next sort.
    MaskedSprite* late = makeSprite("masks/opaque", 0, 0);
    // Order -2 puts it ahead of below at -1, which moves every other sprite one slot on.
    parent->addChildWithZOrder(late, -2);
    drawFrame();
    const std::vector<MaskedSprite*> withLate = {late, below, parent, above, front};
    EXPECT_EQ(node->getDescendants(), withLate);
    // The parent takes its three children out of the batch with it, so front drops from slot 4 to
    // 0.
    node->removeChild(parent, true);
    EXPECT_EQ(node->getDescendants(), std::vector<MaskedSprite*>{front});
    EXPECT_EQ(front->getBatchIndex(), 0);
    EXPECT_EQ(node->getQuadBatch()->getCount(), 1);
}

TEST_F(MaskedSpriteBatchNodeTest, AHiddenSpriteZeroesItsQuadAndKeepsItsSlot)
{
    MaskedSpriteBatchNode* node = makeNode(4);
    MaskedSprite* sprite = makeSprite("masks/opaque", 2, 2);
    node->addChild(sprite);
    node->addChild(makeSprite("masks/opaque", 30, 30));
    drawFrame();
    ASSERT_TRUE(coloured(pixelAt(8, 8)));
    sprite->setVisible(false);
    drawFrame();
    EXPECT_TRUE(dark(pixelAt(8, 8)));
    EXPECT_EQ(node->getQuadBatch()->getCount(), 2);
    // Four corners at one point make a quad without area, which covers no pixel, while the sprites
    // behind it keep their batch indices.
    const MaskedQuad& quad = node->getQuadBatch()->getQuads()[sprite->getBatchIndex()];
    for (const MaskedVertex* v : {&quad.tl, &quad.bl, &quad.tr, &quad.br})
        EXPECT_EQ(v->position, ax::Vec3());
    sprite->setVisible(true);
    // Now spans x 34 to 50 and y 2 to 18; the second sprite starts at y 30, so pixel (40, 8) can
    // only be lit by this one.
    sprite->setPosition(ax::Vec2(34, 2));
    drawFrame();
    EXPECT_TRUE(coloured(pixelAt(40, 8))) << "shown again where it moved";
    EXPECT_TRUE(dark(pixelAt(8, 8)));
}

TEST_F(MaskedSpriteBatchNodeTest, AColourOrOpacityChangeOfABatchedSpriteReachesTheScreen)
{
    MaskedSpriteBatchNode* node = makeNode(4);
    MaskedSprite* sprite = makeSprite("masks/opaque", 2, 2);
    node->addChild(sprite);
    drawFrame();
    ASSERT_TRUE(coloured(pixelAt(8, 8)));
    // The tint multiplies the texel: (255, 0, 0) by (0, 255, 0) is black.
    sprite->setColor(ax::Color3B(0, 255, 0));
    drawFrame();
    EXPECT_TRUE(dark(pixelAt(8, 8))) << "red texels tinted green leave nothing";
    sprite->setColor(ax::Color3B(255, 255, 255));
    sprite->setOpacity(0);
    drawFrame();
    EXPECT_TRUE(dark(pixelAt(8, 8)));
    sprite->setOpacity(255);
    drawFrame();
    EXPECT_TRUE(coloured(pixelAt(8, 8)));
}

TEST_F(MaskedSpriteBatchNodeTest, AnEmptyBatchAddsNoCommand)
{
    MaskedSpriteBatchNode* node = makeNode(4);
    ax::Renderer* renderer = director->getRenderer();
    // The counter is zeroed before the frame, so the result is that frame's draws alone.
    auto batchesOfAFrame = [&] {
        renderer->setDrawnBatches(0);
        drawFrame();
        return renderer->getDrawnBatches();
    };
    // Whatever the scene draws without any sprite is the baseline for the later counts.
    const uint64_t empty = batchesOfAFrame();
    MaskedSprite* sprite = makeSprite("masks/opaque", 2, 2);
    node->addChild(sprite);
    EXPECT_EQ(batchesOfAFrame(), empty + 1) << "one sprite is one draw more";
    node->removeChild(sprite, true);
    EXPECT_EQ(node->getQuadBatch()->getCount(), 0);
    EXPECT_EQ(batchesOfAFrame(), empty);
}

TEST_F(MaskedSpriteBatchNodeTest, HiddenSpritesAreLeftOutOfTheDrawAndABatchOfHiddenOnesAddsNoCommand)
{
    MaskedSpriteBatchNode* node = makeNode(4);
    ax::Renderer* renderer = director->getRenderer();
    struct Drawn {
        uint64_t batches;
        uint64_t vertices;
    };
    // Both counters restart with each frame, so results compare directly with the empty frame's.
    auto drawnInAFrame = [&] {
        renderer->setDrawnBatches(0);
        renderer->setDrawnVertices(0);
        drawFrame();
        return Drawn{renderer->getDrawnBatches(), renderer->getDrawnVertices()};
    };
    const Drawn empty = drawnInAFrame();
    std::vector<MaskedSprite*> sprites;
    for (const float x : {2.0f, 22.0f, 42.0f}) {
        sprites.push_back(makeSprite("masks/opaque", x, 2));
        node->addChild(sprites.back());
    }
    // Three quads at six indices each make 18.
    EXPECT_EQ(drawnInAFrame().vertices, empty.vertices + 18);
    // Hiding the outer two leaves the shown quad in the middle slot, so shortening the draw at one
    // end would not be enough.
    sprites[0]->setVisible(false);
    sprites[2]->setVisible(false);
    const Drawn one = drawnInAFrame();
    EXPECT_EQ(one.batches, empty.batches + 1);
    EXPECT_EQ(one.vertices, empty.vertices + 6) << "only the shown quad is drawn";
    EXPECT_TRUE(dark(pixelAt(8, 8)));
    EXPECT_TRUE(coloured(pixelAt(28, 8)));
    sprites[1]->setVisible(false);
    EXPECT_EQ(drawnInAFrame().batches, empty.batches) << "nothing shown, nothing drawn";
    // No sprite changed since the last frame, so this one has no update to work from and must
    // still know that all are hidden.
    EXPECT_EQ(drawnInAFrame().batches, empty.batches) << "and the unchanged batch stays left out";
    EXPECT_TRUE(dark(pixelAt(28, 8)));
    sprites[2]->setVisible(true);
    EXPECT_EQ(drawnInAFrame().vertices, empty.vertices + 6);
    EXPECT_TRUE(coloured(pixelAt(48, 8))) << "shown again";
    EXPECT_TRUE(dark(pixelAt(28, 8)));
}

TEST_F(MaskedSpriteBatchNodeTest, OnlyChangedSpritesAreUpdatedAndAChildFollowsItsMovedParent)
{
    MaskedSpriteBatchNode* node = makeNode(4);
    MaskedSprite* parent = makeSprite("masks/opaque", 2, 2);
    // The position is relative to the parent: (2 + 20, 2 + 0) puts the child over x 22 to 38,
    // around pixel (28, 8).
    MaskedSprite* child = makeSprite("masks/opaque", 20, 0);
    parent->addChild(child);
    node->addChild(parent);
    MaskedSprite* other = makeSprite("masks/opaque", 2, 40);
    node->addChild(other);
    drawFrame();
    // The frame has worked off the list, so what shows up in it later comes from later changes.
    EXPECT_TRUE(node->getPendingSprites().empty());
    ASSERT_TRUE(coloured(pixelAt(28, 8)));

    // Only the parent is touched, yet the child's quad holds placed corners and has to be worked
    // out again: it goes from y 2 to y 22.
    parent->setPosition(ax::Vec2(2, 22));
    drawFrame();
    EXPECT_TRUE(coloured(pixelAt(28, 28))) << "the child moved with its parent";
    EXPECT_TRUE(dark(pixelAt(28, 8)));

    child->setMaskFrameName("masks/clear");
    // Read before the next frame, which would empty the list; the parent is not in it because a
    // mask change stays with its sprite.
    EXPECT_EQ(node->getPendingSprites(), std::vector<MaskedSprite*>{child}) << "a mask change alone asks too";
    drawFrame();
    EXPECT_TRUE(dark(pixelAt(28, 28)));
    EXPECT_TRUE(coloured(pixelAt(8, 28)));

    // A sprite that leaves while it waits is not updated from the list.
    other->setPosition(ax::Vec2(40, 40));
    // The node may hold the last reference, so a pointer left in the list could outlive its
    // sprite.
    node->removeChild(other, true);
    EXPECT_TRUE(node->getPendingSprites().empty());
    drawFrame();
    EXPECT_TRUE(dark(pixelAt(46, 46)));
    EXPECT_TRUE(coloured(pixelAt(8, 28)));
}

TEST_F(MaskedSpriteBatchNodeTest, MoreQuadsThanSixteenBitIndicesReachDrawInSlicesThatStayInsideTheirVertices)
{
    // Room for one quad more than a single command takes, reserved up front so the node need not
    // grow while it is filled.
    MaskedSpriteBatchNode* node = makeNode(int64_t(MaskedQuadCommand::kMaxQuads) + 1);
    // Every quad but the last lies outside the view: only the second slice can colour the screen.
    for (int64_t i = 0; i < MaskedQuadCommand::kMaxQuads; ++i)
        node->addChild(makeSprite("masks/opaque", -100, -100));
    // The last quad added, so it is the one left over for the second slice.
    node->addChild(makeSprite("masks/opaque", 2, 2));
    drawFrame();
    // The first command is full at kMaxQuads and the second carries the one remaining quad. Its
    // indices must count from the slice's own first vertex, since 16 bits cannot reach the
    // vertex's place in the whole batch.
    ASSERT_EQ(node->getCommandCount(), 2u);
    EXPECT_TRUE(coloured(pixelAt(8, 8)));
    EXPECT_TRUE(dark(pixelAt(40, 40)));
}

TEST_F(MaskedSpriteBatchNodeTest, OnlyMaskedSpritesAreTakenAndTexturesThatDisagreeOnPremultiplicationAreReported)
{
    MaskedSpriteBatchNode* node = makeNode(4);
    // The refused node is reported but does not stop the test, and the batch stays usable for what
    // follows.
    node->addChild(ax::Node::create());
    EXPECT_TRUE(node->getChildren().empty());
    EXPECT_TRUE(capture.contains("[MaskedSpriteBatchNode] Only masked sprites can be children"));
    EXPECT_EQ(MaskedSpriteBatchNode::create(nullptr, masks, 4), nullptr);

    // Has to be checked before the mismatched node is made, because the capture keeps every
    // message of the test.
    EXPECT_FALSE(capture.contains("alpha premultiplication do not match")) << "the fixture's textures agree";
    // A colour texture that disagrees with the mask texture.
    const bool premultiplied = !masks->hasPremultipliedAlpha();
    std::vector<uint8_t> pixels(8 * 8 * 4, 255);
    auto* other = new ax::Texture2D();
    ASSERT_TRUE(other->initWithData(pixels.data(), int64_t(pixels.size()), ax::backend::PixelFormat::RGBA8,
        ax::backend::PixelFormat::RGBA8, 8, 8, premultiplied));
    // Hands the reference from new to the pool, so the texture goes without an explicit release.
    other->autorelease();
    ASSERT_EQ(other->hasPremultipliedAlpha(), premultiplied);
    MaskedSpriteBatchNode* mismatched = MaskedSpriteBatchNode::create(other, masks, 4);
    ASSERT_NE(mismatched, nullptr) << "drawing carries on";
    EXPECT_TRUE(capture.contains(
        "[MaskedSpriteBatchNode] Texture and mask texture alpha premultiplication do not match"));
    // The colour texture decides the blending.
    EXPECT_EQ(mismatched->getBlendFunc(),
        premultiplied ? ax::BlendFunc::ALPHA_PREMULTIPLIED : ax::BlendFunc::ALPHA_NON_PREMULTIPLIED);
}

}
}
