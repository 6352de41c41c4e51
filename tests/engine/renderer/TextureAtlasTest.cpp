/*
 * Checks how TextureAtlas keeps its quad array, quad count, index buffer and texture reference
 * consistent while quads are inserted, removed and overwritten and the capacity changes. Quads are
 * told apart by a number stored in one vertex, and ids() reads the array back as a list, so a
 * single comparison covers both order and count. The fixture gives each test a fresh atlas with
 * room for ten quads.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "renderer/Texture2D.h"
#include "renderer/TextureAtlas.h"
#include "support/RecordingDevice.h"

namespace {

using ax::TextureAtlas;
using ax::TexturedQuad;

// A quad recognisable by the x of its first vertex.
TexturedQuad quad(float id)
{
    // Value-initialised, so the fields the id does not use are zero rather than indeterminate.
    TexturedQuad made{};
    made.tl.position.x = id;
    return made;
}

std::vector<float> ids(TextureAtlas& atlas)
{
    std::vector<float> result;
    const TexturedQuad* quads = atlas.getQuads();
    // Stops at the quad count, not at the capacity, so leftover data behind the last live quad
    // does not appear in the result.
    for (size_t i = 0; i < atlas.getTotalQuads(); ++i)
        result.push_back(quads[i].tl.position.x);
    return result;
}

class TextureAtlasTest : public testing::Test {
protected:
    void SetUp() override
    {
        texture = new ax::Texture2D();
        atlas = new TextureAtlas();
        // A fatal failure in SetUp keeps the test body from running on an unusable atlas.
        ASSERT_TRUE(atlas->initWithTexture(texture, 10));
    }
    void TearDown() override
    {
        atlas->release();
        texture->release();
    }

    ax::test::RecordingDeviceScope device;
    ax::Texture2D* texture = nullptr;
    TextureAtlas* atlas = nullptr;
};

TEST_F(TextureAtlasTest, InitWritesTheQuadIndexPatternAndRetainsTheTexture)
{
    // One reference is the fixture's and one the atlas's.
    EXPECT_EQ(texture->getReferenceCount(), 2u);
    EXPECT_TRUE(atlas->isDirty());
    const uint16_t* indices = atlas->getIndices();
    // Looks at the last of the ten quads: its indices start at 9 * 6 = 54 and its vertices at 9 *
    // 4 = 36. The two triangles are 0, 1, 2 and 3, 2, 1 relative to that vertex.
    EXPECT_EQ(std::vector<uint16_t>(indices + 54, indices + 60), (std::vector<uint16_t>{36, 37, 38, 39, 38, 37}));
    EXPECT_EQ(atlas->getDescription(), "<TextureAtlas | totalQuads = 0>");

    TextureAtlas empty;
    EXPECT_TRUE(empty.initWithTexture(texture, 0));
    EXPECT_EQ(empty.getCapacity(), 0u);
}

TEST_F(TextureAtlasTest, InsertAndRemoveShiftQuadsAtTheEdges)
{
    for (float id : {1.0f, 2.0f, 3.0f})
        atlas->insertQuad(quad(id), atlas->getTotalQuads());
    // Index 0 moves the three existing quads up by one, while an index equal to the count, as in
    // the loop above, appends.
    atlas->insertQuad(quad(0), 0);
    EXPECT_EQ(ids(*atlas), (std::vector<float>{0, 1, 2, 3}));
    atlas->removeQuadAtIndex(3);
    EXPECT_EQ(ids(*atlas), (std::vector<float>{0, 1, 2}));
    atlas->removeQuadAtIndex(0);
    EXPECT_EQ(ids(*atlas), (std::vector<float>{1, 2}));
    atlas->insertQuad(quad(9), 2);
    EXPECT_EQ(ids(*atlas), (std::vector<float>{1, 2, 9}));
    EXPECT_EQ(atlas->getDescription(), "<TextureAtlas | totalQuads = 3>");

    atlas->removeAllQuads();
    EXPECT_EQ(atlas->getTotalQuads(), 0u);
    // Writing beyond the last quad raises the count to index + 1, so index 9 on an empty atlas
    // gives 10.
    atlas->updateQuad(quad(5), 9);
    EXPECT_EQ(atlas->getTotalQuads(), 10u);
}

TEST_F(TextureAtlasTest, ResizeKeepsLeadingQuadsAndAFailedResizeLeavesAnEmptyAtlas)
{
    // updateQuad grows the count step by step to 7, so the shrink to 4 has to cut the count as
    // well as the capacity.
    for (float id = 0; id < 7; ++id)
        atlas->updateQuad(quad(id), size_t(id));
    ASSERT_TRUE(atlas->resizeCapacity(4));
    EXPECT_EQ(atlas->getTotalQuads(), 4u);
    EXPECT_EQ(atlas->getCapacity(), 4u);

    ASSERT_TRUE(atlas->resizeCapacity(20));
    EXPECT_EQ(ids(*atlas), (std::vector<float>{0, 1, 2, 3}));
    // Grown space is zeroed and indexed.
    EXPECT_EQ(atlas->getQuads()[19].tl.position.x, 0);
    // Index 117 must hold vertex 79, the fourth vertex of quad 19, proving that growth also fills
    // in the new indices.
    EXPECT_EQ(atlas->getIndices()[19 * 6 + 3], 19 * 4 + 3);

    // Same capacity: nothing changes, not even the dirty flag of a fresh atlas.
    TextureAtlas fresh;
    ASSERT_TRUE(fresh.resizeCapacity(0));
    EXPECT_FALSE(fresh.isDirty());

    // A capacity whose byte size does not fit memory is refused.
    EXPECT_FALSE(atlas->resizeCapacity(SIZE_MAX / 8));
    EXPECT_EQ(atlas->getCapacity(), 0u);
    EXPECT_EQ(atlas->getTotalQuads(), 0u);
    EXPECT_EQ(atlas->getIndices(), nullptr);
    // The emptied atlas can be given a new capacity and used again.
    ASSERT_TRUE(atlas->resizeCapacity(2));
    atlas->insertQuad(quad(1), 0);
    EXPECT_EQ(ids(*atlas), (std::vector<float>{1}));

    TextureAtlas refused;
    EXPECT_FALSE(refused.initWithTexture(texture, SIZE_MAX / 8));
    EXPECT_EQ(refused.getTexture(), nullptr);
    // The failed init kept no reference: the two left are the fixture's and its own atlas's.
    EXPECT_EQ(texture->getReferenceCount(), 2u);
}

}
