/*
 * Checks which properties a sprite frame reports as set, what its clone keeps, and who owns a
 * polygon's arrays after adopting, borrowing or assigning. The frame tests give a frame a
 * heap-backed polygon, so a clone can be compared with its source pointer by pointer. Frames are
 * created without a texture and never released by the tests themselves; the fixture's teardown
 * empties the autorelease pool that holds them.
 */
#include <gtest/gtest.h>

#include <vector>

#include "2d/sprites/SpriteFrame.h"
#include "2d/sprites/SpritePolygon.h"
#include "base/AutoreleasePool.h"
#include "base/Director.h"
#include "base/PoolManager.h"

namespace {

using ax::SpriteFrame;
using ax::SpritePolygon;

// The arrays pass to the polygon through adoptTriangles, so nothing here deletes them. Vertex i
// sits at (i, 2i), so vertex 2 has y = 4, the value the clone test looks for.
SpritePolygon ownedTriangle()
{
    auto* verts = new ax::TexturedVertex[3];
    for (int i = 0; i < 3; ++i)
        verts[i].position = {float(i), float(2 * i), 0.0f};
    auto* indices = new uint16_t[3]{0, 1, 2};
    SpritePolygon polygon;
    polygon.adoptTriangles(verts, 3, indices, 3);
    polygon.rect = {0, 0, 4, 4};
    polygon.fileName = "mesh.png";
    return polygon;
}

class SpriteFrameTest : public testing::Test {
protected:
    void TearDown() override
    {
        // The pool goes first, so the frames are released while the Director still exists.
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        ax::Director::destroyInstance();
    }
};

TEST_F(SpriteFrameTest, AFreshFrameHasNoAnchorCentreOrPolygonUntilGiven)
{
    SpriteFrame* frame = SpriteFrame::createWithTexture(nullptr, {64, 32, 20, 10}, true, {3, -4}, {24, 12});
    EXPECT_EQ(frame->getRect(), (ax::Rect{64, 32, 20, 10}));
    EXPECT_TRUE(frame->isRotated());
    EXPECT_FALSE(frame->hasAnchorPoint());
    EXPECT_FALSE(frame->hasCenterRect());
    EXPECT_FALSE(frame->hasPolygonInfo());
    EXPECT_EQ(frame->getTexture(), nullptr);

    // An anchor of (0, 0) must count as given, so presence can't be judged by a non-zero value.
    frame->setAnchorPoint({0, 0});
    frame->setCenterRect({1, 1, 2, 2});
    frame->setPolygonInfo(ownedTriangle());
    EXPECT_TRUE(frame->hasAnchorPoint());
    EXPECT_TRUE(frame->hasCenterRect());
    EXPECT_TRUE(frame->hasPolygonInfo());
}

TEST_F(SpriteFrameTest, ACloneKeepsGeometryAndADeepCopyOfThePolygonButNotNameOrAnchor)
{
    SpriteFrame* frame = SpriteFrame::createWithTexture(nullptr, {1, 2, 3, 4}, true, {5, 6}, {7, 8});
    frame->setName("original");
    frame->setAnchorPoint({0.5f, 0.5f});
    frame->setCenterRect({1, 1, 1, 1});
    frame->setPolygonInfo(ownedTriangle());

    SpriteFrame* copy = frame->clone();
    EXPECT_EQ(copy->getRectInPixels(), frame->getRectInPixels());
    EXPECT_TRUE(copy->isRotated());
    EXPECT_EQ(copy->getOffset(), frame->getOffset());
    EXPECT_EQ(copy->getUntrimmedSize(), frame->getUntrimmedSize());
    EXPECT_TRUE(copy->getName().empty());
    EXPECT_FALSE(copy->hasAnchorPoint());
    EXPECT_FALSE(copy->hasCenterRect());

    const auto& mine = frame->getPolygonInfo().getTriangles();
    const auto& theirs = copy->getPolygonInfo().getTriangles();
    ASSERT_EQ(theirs.vertCount, 3u);
    ASSERT_EQ(theirs.indexCount, 3u);
    // Equal counts at different addresses show a deep copy rather than two frames sharing one
    // array.
    EXPECT_NE(theirs.verts, mine.verts);
    EXPECT_NE(theirs.indices, mine.indices);
    EXPECT_EQ(theirs.verts[2].position.y, 4.0f);
    EXPECT_EQ(copy->getPolygonInfo().fileName, "mesh.png");
    EXPECT_TRUE(copy->getPolygonInfo().ownsData());
}

TEST(SpritePolygon, BorrowedArraysAreNotFreedAndCopiesOwnTheirs)
{
    ax::TexturedQuad quad;
    quad.br.position = {9, 9, 0};
    SpritePolygon borrowed;
    // The polygon points into quad, so quad must outlive it. The four corners are read as one
    // array starting at tl, with br at index 3.
    borrowed.setQuad(&quad);
    EXPECT_FALSE(borrowed.ownsData());
    EXPECT_EQ(borrowed.getTriangles().verts, &quad.tl);
    const uint16_t* indices = borrowed.getTriangles().indices;
    EXPECT_EQ(std::vector<uint16_t>(indices, indices + 6), (std::vector<uint16_t>{0, 1, 2, 3, 2, 1}));

    SpritePolygon copy;
    copy = borrowed;
    EXPECT_TRUE(copy.ownsData());
    EXPECT_EQ(copy.getTriangles().verts[3].position.x, 9.0f);
    // Source and target are one object here, so an assignment that freed the old arrays before
    // reading them would lose the vertices.
    const SpritePolygon& same = copy;
    copy = same;
    EXPECT_EQ(copy.getTriangles().vertCount, 4u);
    // Leaving scope frees only the copy's arrays (ASan reports a double free otherwise).
}

}
