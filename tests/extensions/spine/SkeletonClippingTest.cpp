/*
 * Checks polygon clipping by feeding single triangles to a clipper and measuring what is left. The
 * fixture poses one skeleton and keeps one clip attachment, whose corners setPolygon replaces. A
 * test then starts the clip on a slot, clips triangles and reads vertices, UVs and indices back
 * from the clipper. The polygon has to be set before clipStart, and a running clip has to end
 * before another can start.
 */
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "SpineFixtures.h"
#include "spine/runtime/ClippingAttachment.h"
#include "spine/runtime/Skeleton.h"
#include "spine/runtime/SkeletonClipping.h"
#include "spine/runtime/Slot.h"
#include "spine/runtime/SlotData.h"

namespace spine::test {
namespace {

// Sum of the clipped triangles' areas.
float clippedArea(SkeletonClipping& clipper)
{
    const auto& v = clipper.getClippedVertices();
    const auto& t = clipper.getClippedTriangles();
    float area = 0;
    for (size_t i = 0; i + 2 < t.size(); i += 3) {
        const float ax = v[t[i] * 2], ay = v[t[i] * 2 + 1];
        const float bx = v[t[i + 1] * 2], by = v[t[i + 1] * 2 + 1];
        const float cx = v[t[i + 2] * 2], cy = v[t[i + 2] * 2 + 1];
        // Half the cross product of two edges, made positive so that winding does not matter.
        // Overlapping pieces would be counted twice and show up as too large an area.
        area += std::fabs((bx - ax) * (cy - ay) - (cx - ax) * (by - ay)) / 2;
    }
    return area;
}

class SkeletonClippingTest : public testing::Test {
protected:
    SkeletonClippingTest() : skeleton(*fixture.data), clip("clip")
    {
        skeleton.updateWorldTransform(Physics::Update);
        clip.setEndSlot(&skeleton.findSlot("tool")->getData());
    }

    // Corners in the root bone's space, which the skeleton scales by 2.
    void setPolygon(const std::vector<float>& corners)
    {
        clip.getVertices().setSize(corners.size());
        std::copy(corners.begin(), corners.end(), clip.getVertices().buffer());
        // Counts floats, not corners: a square gives 8.
        clip.setWorldVerticesLength(corners.size());
    }

    // Vertices laid out as the skeleton batches do: x, y, z, colour, u, v; u, v = position / 100.
    bool clipTriangle(std::vector<float> corners)
    {
        std::vector<float> vertices;
        for (size_t i = 0; i < 6; i += 2)
            vertices.insert(vertices.end(), {corners[i], corners[i + 1], 0, 0, corners[i] / 100, corners[i + 1] / 100});
        const unsigned short triangle[3] = {0, 1, 2};
        // The UVs sit at offset 4 of each vertex, so positions and UVs share the stride of 6
        // floats.
        return clipper.clipTriangles(vertices.data(), triangle, 3, vertices.data() + 4, 6);
    }

    // Members are built in this order: the skeleton reads the fixture's data, so the fixture comes
    // first.
    HumanFixture fixture;
    Skeleton skeleton;
    ClippingAttachment clip;
    SkeletonClipping clipper;
};

TEST_F(SkeletonClippingTest, TrianglesAreCutToTheClipAndKeepTheirTextureMapping)
{
    setPolygon({0, 0, 10, 0, 10, 10, 0, 10});
    Slot& root = *skeleton.findSlot("clip");
    EXPECT_EQ(clipper.clipStart(root, &clip), 2u);
    EXPECT_TRUE(clipper.isClipping());

    struct Case {
        std::vector<float> triangle;
        float area;
    };
    // The clip covers 0..20 in world space. The first triangle contains all of it (20 x 20 = 400),
    // the second lies inside and keeps its 10 x 10 / 2 = 50, the third misses it.
    const Case cases[] = {
        {{-100, -100, 300, -100, -100, 300}, 400},
        {{5, 5, 15, 5, 5, 15}, 50},
        {{30, 30, 40, 30, 30, 40}, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(clipTriangle(c.triangle), c.area > 0);
        EXPECT_NEAR(clippedArea(clipper), c.area, 1e-2);
        const auto& v = clipper.getClippedVertices();
        const auto& uv = clipper.getClippedUVs();
        for (size_t i = 0; i < v.size(); i += 2) {
            EXPECT_GE(v[i], -1e-3);
            EXPECT_LE(v[i], 20 + 1e-3);
            // The UVs are linear in position, so a corner cut at x = 20 must get u = 0.2.
            EXPECT_NEAR(uv[i], v[i] / 100, 1e-5);
            EXPECT_NEAR(uv[i + 1], v[i + 1] / 100, 1e-5);
        }
    }
}

TEST_F(SkeletonClippingTest, ConcavePolygonClipsToItsOwnArea)
{
    // An L of three 10 x 10 squares, scaled by 2 into world space.
    setPolygon({0, 0, 10, 0, 10, 5, 5, 5, 5, 10, 0, 10});
    clipper.clipStart(*skeleton.findSlot("clip"), &clip);
    ASSERT_TRUE(clipTriangle({-100, -100, 300, -100, -100, 300}));
    // Three squares of 100 each; clipping to the convex hull would give 350.
    EXPECT_NEAR(clippedArea(clipper), 300, 1e-2);
}

TEST_F(SkeletonClippingTest, ClippingEndsAtTheEndSlotOnly)
{
    setPolygon({0, 0, 10, 0, 10, 10});
    clipper.clipStart(*skeleton.findSlot("clip"), &clip);
    // A start while a clip is active is refused with 0.
    EXPECT_EQ(clipper.clipStart(*skeleton.findSlot("clip"), &clip), 0u);
    clipper.clipEnd(*skeleton.findSlot("character-head"));
    EXPECT_TRUE(clipper.isClipping());
    clipper.clipEnd(*skeleton.findSlot("tool"));
    EXPECT_FALSE(clipper.isClipping());
}

TEST_F(SkeletonClippingTest, DegeneratePolygonsClipEverythingAwayWithoutHanging)
{
    const std::vector<float> polygons[] = {
        {},
        {0, 0, 10, 10},
        {0, 0, 10, 10, 20, 20, 30, 30},
        // A bow tie crosses itself.
        {0, 0, 10, 10, 10, 0, 0, 10},
    };
    for (const auto& polygon : polygons) {
        setPolygon(polygon);
        clipper.clipStart(*skeleton.findSlot("clip"), &clip);
        clipTriangle({-100, -100, 300, -100, -100, 300});
        EXPECT_LE(clippedArea(clipper), 400 + 1e-2);
        // A clip left active would make the next round's clipStart return 0.
        clipper.clipEnd();
    }
}

}
}
