/*
 * Checks that a batch node keeps its list of descendants, the quads in its atlas and each sprite's
 * atlas index in step. The tests add sprites through the fixture's sprite(), change the tree, and
 * compare list and indices, in some cases after drawBatch() has let the visit sort and transform.
 * They go through growth, removal, sorting, refused children, failed allocation and large batches.
 * The lifetime tests check that a sprite leaving the batch, or outliving it, loses its link to it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

#include "2d/sprites/Sprite.h"
#include "2d/sprites/SpriteBatchNode.h"
#include "renderer/commands/QuadCommand.h"
#include "renderer/TextureAtlas.h"
#include "SpriteTestSupport.h"

namespace {

using ax::Rect;
using ax::Sprite;
using ax::SpriteBatchNode;
using Mode = ax::Sprite::RenderMode;

class SpriteBatchNodeTest : public ax::test::SpriteFixture {
protected:
    void SetUp() override
    {
        SpriteFixture::SetUp();
        // The batch and its sprites share this one texture, which is what lets them be drawn
        // together.
        texture = makeTexture(64, 64);
        batch = SpriteBatchNode::createWithTexture(texture);
        ASSERT_NE(batch, nullptr);
    }

    // Adds an 8 x 8 sprite under the given batched sprite or, without a parent, directly under the
    // batch. The result stays readable after its removal until the autorelease pool is drained.
    Sprite* sprite(int32_t z = 0, Sprite* parent = nullptr)
    {
        Sprite* made = Sprite::createWithTextureRect(texture, Rect(0, 0, 8, 8), false);
        if (parent)
            parent->addChildWithZOrder(made, z);
        else
            batch->addChildWithZOrder(made, z);
        return made;
    }

    // Atlas index of each listed sprite, which must equal its place in the list.
    void expectIndicesMatchTheList() const
    {
        const auto& list = batch->getDescendants();
        ASSERT_EQ(list.size(), batch->getTextureAtlas()->getTotalQuads());
        for (size_t i = 0; i < list.size(); ++i)
            EXPECT_EQ(list[i]->getAtlasIndex(), int32_t(i));
    }

    // Adds up the index counts of the recorded draws, so the result doesn't depend on how the
    // batch was split. A quad takes six indices.
    size_t drawnIndices() const
    {
        size_t total = 0;
        for (const auto& draw : gpu->draws)
            total += draw.count;
        return total;
    }

    void drawBatch()
    {
        // visit() only queues commands; the draws are recorded once render() runs them. The flag
        // makes the visit treat the parent transform as changed.
        batch->visit(renderer.get(), ax::Mat4(), ax::Node::FLAGS_TRANSFORM_DIRTY);
        renderer->render();
    }

    ax::Texture2D* texture = nullptr;
    SpriteBatchNode* batch = nullptr;
};

TEST_F(SpriteBatchNodeTest, AtlasGrowsByAThirdWhenFull)
{
    EXPECT_EQ(batch->getTextureAtlas()->getCapacity(), 29u);
    // The capacities fit (capacity + 1) * 4 / 3 in whole numbers: 30 * 4 / 3 = 40 and 41 * 4 / 3 =
    // 54. A full atlas stays as it is until one more sprite arrives, as the step at 40 shows.
    const std::vector<std::pair<int, size_t>> steps = {{29, 29}, {30, 40}, {40, 40}, {41, 54}};
    int added = 0;
    for (const auto& [count, capacity] : steps) {
        while (added < count) {
            Sprite* s = sprite();
            EXPECT_EQ(s->getBatchNode(), batch);
            EXPECT_EQ(s->getRenderMode(), Mode::QUAD_BATCHNODE);
            ++added;
        }
        EXPECT_EQ(batch->getTextureAtlas()->getCapacity(), capacity) << count;
    }
    expectIndicesMatchTheList();
}

TEST_F(SpriteBatchNodeTest, RemovingASpriteLowersTheIndicesAfterItAndTakesItsSubtree)
{
    Sprite* first = sprite();
    Sprite* middle = sprite();
    Sprite* grandchild = sprite(1, middle);
    Sprite* last = sprite();
    EXPECT_EQ(batch->getDescendants(), (std::vector<Sprite*>{first, middle, grandchild, last}));

    // Takes two quads out, the middle sprite's and its child's, so the last sprite drops from
    // index 3 to 1.
    batch->removeChild(middle, true);
    EXPECT_EQ(batch->getDescendants(), (std::vector<Sprite*>{first, last}));
    expectIndicesMatchTheList();
    EXPECT_EQ(last->getAtlasIndex(), 1);

    // Removing null is allowed and changes nothing, which the quad count below confirms.
    batch->removeChild(nullptr, true);
    // A batched sprite's own child leaves the atlas with it.
    Sprite* child = sprite(0, first);
    // The two remaining sprites and the new child.
    EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 3u);
    first->removeChild(child, true);
    // The child can still be read because the autorelease pool has not been drained yet.
    EXPECT_EQ(child->getBatchNode(), nullptr);
    EXPECT_EQ(batch->getDescendants(), (std::vector<Sprite*>{first, last}));
    expectIndicesMatchTheList();
}

TEST_F(SpriteBatchNodeTest, SortingPutsEachSubtreeInDrawOrder)
{
    // A parent whose children are all behind it comes after them.
    Sprite* behindParent = sprite(0);
    Sprite* back1 = sprite(-2, behindParent);
    Sprite* back2 = sprite(-1, behindParent);
    // A parent whose first child is at z 0 comes before it.
    Sprite* frontParent = sprite(1);
    Sprite* front = sprite(0, frontParent);
    // Mixed: the parent sits between its negative and its other children.
    Sprite* mixedParent = sprite(2);
    Sprite* above = sprite(3, mixedParent);
    Sprite* below = sprite(-3, mixedParent);
    // Added last but with the lowest z, so it has to move in front of everything added before it.
    Sprite* topLevelBack = sprite(-5);

    // The list is read after a draw because the visit carries out a pending sort.
    drawBatch();
    // Top-level sprites go by z: -5, 0, 1, 2. Within each, children below zero come first, then
    // the parent, then the rest, so the mixed parent gives -3, itself, 3.
    const std::vector<Sprite*> expected = {topLevelBack, back1, back2, behindParent, frontParent,
                                           front,        below, mixedParent, above};
    EXPECT_EQ(batch->getDescendants(), expected);
    expectIndicesMatchTheList();

    // Quads moved with their sprites: each slot holds its sprite's transformed quad.
    for (size_t i = 0; i < expected.size(); ++i) {
        const ax::TexturedQuad& slot = batch->getTextureAtlas()->getQuads()[i];
        EXPECT_EQ(slot.tr.position.x, expected[i]->getQuad().tr.position.x) << i;
    }

    // Reordering a child inside a batched sprite resorts the whole batch.
    behindParent->reorderChild(back1, 5);
    drawBatch();
    EXPECT_EQ(batch->getDescendants()[0], topLevelBack);
    EXPECT_EQ(batch->getDescendants()[1], back2);
    EXPECT_EQ(batch->getDescendants()[2], behindParent);
    EXPECT_EQ(batch->getDescendants()[3], back1);
    expectIndicesMatchTheList();
}

TEST_F(SpriteBatchNodeTest, OnlySpritesAreTakenAsChildren)
{
    ax::Node* plain = ax::Node::create();
    // The refusal is a log line, not a crash, and the node stays without a parent.
    batch->addChild(plain);
    EXPECT_EQ(plain->getParent(), nullptr);
    EXPECT_TRUE(capture.contains("[SpriteBatchNode] addChild: only sprites"));

    Sprite* parent = sprite();
    ax::Node* nested = ax::Node::create();
    // The same rule holds one level down, where the batched sprite itself refuses the child.
    parent->addChild(nested);
    EXPECT_EQ(nested->getParent(), nullptr);
    EXPECT_TRUE(capture.contains("[Sprite] addChild: a sprite in a batch node only takes sprites"));
    // Adding a child twice lists it once.
    batch->addChild(parent);
    // One quad for the single sprite: neither refused node took a slot, nor did the second add.
    EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 1u);
    expectIndicesMatchTheList();
}

TEST_F(SpriteBatchNodeTest, FailedGrowthKeepsTheSpritesItHasAndRefusesTheNewOne)
{
    // Fills the atlas to its first capacity, so that the sprite added at the end needs another
    // growth.
    for (int i = 0; i < 29; ++i)
        sprite();
    const std::vector<Sprite*> before = batch->getDescendants();
    // Memory for this many quads can't be had, so the call returns false and must leave the old
    // arrays in place.
    EXPECT_FALSE(batch->reserveCapacity(SIZE_MAX / 2));
    EXPECT_TRUE(capture.contains("WARNING: Not enough memory to resize the atlas"));
    EXPECT_EQ(batch->getTextureAtlas()->getCapacity(), 29u);
    EXPECT_EQ(batch->getDescendants(), before);
    expectIndicesMatchTheList();

    drawBatch();
    // The old quads must still be drawable, not merely listed.
    EXPECT_EQ(drawnIndices(), 29u * 6);

    // The next growth works again from the restored capacity.
    sprite();
    EXPECT_EQ(batch->getTextureAtlas()->getCapacity(), 40u);
    expectIndicesMatchTheList();
}

TEST_F(SpriteBatchNodeTest, InsertingAQuadBeyondTheCapacityGrowsUntilItFits)
{
    Sprite* letter = Sprite::createWithTextureRect(texture, Rect(0, 0, 8, 8), false);
    // The letter is no child of the batch, so the test holds its own reference until the end.
    letter->retain();
    // A capacity of 54 offers indices 0 to 53, too few for 60, so a third growth to 73 is needed.
    ASSERT_TRUE(batch->insertQuadFromSprite(letter, 60));
    // 29 -> 40 -> 54 -> 73: the index fits and a slot is left.
    EXPECT_EQ(batch->getTextureAtlas()->getCapacity(), 73u);
    EXPECT_EQ(letter->getBatchNode(), batch);
    EXPECT_EQ(letter->getAtlasIndex(), 60);
    // This path places a quad and links the sprite but adds nothing to the descendants, so list
    // and atlas may differ in length here.
    EXPECT_TRUE(batch->getDescendants().empty());
    // Unlinks the letter before the test gives up its reference to it.
    letter->setBatchNode(nullptr);
    letter->release();
}

TEST_F(SpriteBatchNodeTest, DrawsAllQuadsInOneCommandAndHiddenSpritesAsZeroQuads)
{
    drawBatch();
    EXPECT_TRUE(gpu->draws.empty());

    Sprite* a = sprite();
    Sprite* hidden = sprite();
    Sprite* underHidden = sprite(0, hidden);
    a->setPosition(ax::Vec2(100, 50));
    // Hiding a sprite hides its subtree as well, though the child's own flag is untouched.
    hidden->setVisible(false);
    drawBatch();
    ASSERT_EQ(gpu->draws.size(), 1u);
    // Three quads of six indices: hidden sprites keep their slots and are drawn with no area, so
    // the indices of the others don't shift.
    EXPECT_EQ(gpu->draws[0].count, 18u);

    const ax::TexturedQuad* quads = batch->getTextureAtlas()->getQuads();
    // Anchor (0.5, 0.5): the 8x8 quad is centred on the position.
    EXPECT_FLOAT_EQ(quads[a->getAtlasIndex()].bl.position.x, 96);
    EXPECT_FLOAT_EQ(quads[a->getAtlasIndex()].tr.position.y, 54);
    for (const Sprite* s : {hidden, underHidden}) {
        const ax::TexturedQuad& q = quads[s->getAtlasIndex()];
        EXPECT_EQ(q.tr.position.x, 0);
        EXPECT_EQ(q.tr.position.y, 0);
        EXPECT_EQ(q.bl.position.x, 0);
    }

    // Colour changes reach the atlas at once.
    a->setOpacity(10);
    EXPECT_EQ(batch->getTextureAtlas()->getQuads()[a->getAtlasIndex()].tl.color.a, 10);
}

TEST_F(SpriteBatchNodeTest, BatchedSpritesOnlyMarkThemselvesDirtyOnFlipsAndSizeChanges)
{
    Sprite* s = sprite();
    drawBatch();
    // The draw leaves the sprite clean, so the dirty mark checked next can only come from the
    // flip.
    EXPECT_FALSE(s->isDirty());
    s->setFlippedX(true);
    EXPECT_TRUE(s->isDirty());
    // The new size is stored and reported, but a log line says that the batched quad is not
    // stretched to it.
    s->setContentSize(ax::Size(20, 20));
    EXPECT_EQ(s->getContentSize(), ax::Size(20, 20));
    EXPECT_TRUE(capture.contains("doesn't stretch the sprite when using QUAD_BATCHNODE or POLYGON"));
    drawBatch();
    // Flipped: the atlas quad samples right to left.
    const ax::TexturedQuad& q = batch->getTextureAtlas()->getQuads()[0];
    EXPECT_GT(q.bl.texCoord.u, q.br.texCoord.u);
}

TEST_F(SpriteBatchNodeTest, RemovingAllChildrenEmptiesTheAtlasAndFreesTheSprites)
{
    Sprite* a = sprite();
    Sprite* b = sprite(0, a);
    a->retain();
    batch->removeAllChildrenWithCleanup(true);
    EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 0u);
    EXPECT_TRUE(batch->getDescendants().empty());
    // The nested sprite is reset too, though it was not a direct child of the batch.
    for (const Sprite* s : {a, b}) {
        EXPECT_EQ(s->getBatchNode(), nullptr);
        // An index of -1 marks a sprite without an atlas slot; back in QUAD mode it no longer
        // relies on a batch.
        EXPECT_EQ(s->getAtlasIndex(), -1);
        EXPECT_EQ(s->getRenderMode(), Mode::QUAD);
    }
    a->release();
}

TEST_F(SpriteBatchNodeTest, MoreQuadsThanOneIndexArrayAddressesAreDrawnInSlices)
{
    const size_t count = ax::QuadCommand::kMaxQuads + 100;
    // Reserving up front avoids growing the atlas again and again while the sprites are added.
    ASSERT_TRUE(batch->reserveCapacity(count));
    for (size_t i = 0; i < count; ++i)
        sprite();
    drawBatch();
    // One command is full and the second carries the remaining 100 quads.
    EXPECT_EQ(batch->getQuadCommandCount(), 2u);
    EXPECT_EQ(drawnIndices(), count * 6);
}

TEST_F(SpriteBatchNodeTest, SpritesOutliveTheirBatch)
{
    Sprite* kept = sprite();
    kept->retain();
    // Retain and release cancel out, so the batch is left to the pool and goes at the drain below,
    // while the sprite lives on through the test's own reference.
    batch->retain();
    batch->release();
    drainAutoreleased();
    // The batch is gone; the sprite no longer points at it.
    EXPECT_EQ(kept->getBatchNode(), nullptr);
    // On a batched sprite this writes into the atlas at once, so a link left behind would lead
    // into freed memory.
    kept->setOpacity(3);
    kept->release();
}

}
