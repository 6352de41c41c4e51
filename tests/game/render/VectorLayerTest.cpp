/*
 * Places a machine on block (10, 10), lets a VectorLayer build its shapes for a given time,
 * range-view flag and view rectangle, and checks the vertices that come out. Pulsing rings and
 * minigame rings are read from the line list, range discs from the triangle list. Both lists are
 * reduced to a farthest distance and a highest alpha, so the tests compare sizes in blocks, not
 * single vertices. The recording device has to be open before the zone and the layer exist and
 * must outlast both.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "render/VectorLayer.h"
#include "support/RecordingDevice.h"
#include "support/ZoneHarness.h"
#include "world/GameConfig.h"
#include "world/WorldZone.h"

namespace kelvor::test {
namespace {

constexpr uint16_t kProtector = 702;
constexpr uint16_t kSuppressor = 703;
constexpr uint16_t kArena = 704;

// A shape of the layer as its vertices show it: the farthest point from the machine's centre, in
// blocks, and the alpha of its colour.
struct Shape {
    float radius = 0.0f;
    float alpha = 0.0f;
    size_t vertices = 0;
};

class VectorLayerTest : public ZoneHarness {
protected:
    void SetUp() override
    {
        device = std::make_unique<ax::test::RecordingDeviceScope>();
        ZoneHarness::SetUp();
        layer = VectorLayer::create();
        // The fixture holds a plain pointer, so it takes its own reference here; the release in
        // TearDown balances it.
        layer->retain();
    }

    void TearDown() override
    {
        // Teardown runs in reverse: the layer goes first, then the zone, and the device scope
        // last.
        layer->release();
        ZoneHarness::TearDown();
        device.reset();
    }

    void machine(uint16_t code, const ax::ValueMap& data = {}) { zone->setMetaBlock(10, 10, config->getItem(code), data); }

    // Keeps maxima, so of several rings in one list the outermost gives the radius and the most
    // opaque gives the alpha. An empty list leaves every field at zero, which is what the cases
    // with radius 0 expect.
    static Shape measure(const std::vector<ax::TexturedVertex2D>& vertices, const ax::Vec2& centre)
    {
        Shape shape;
        shape.vertices = vertices.size();
        for (const ax::TexturedVertex2D& vertex : vertices) {
            shape.radius = std::max(shape.radius, (vertex.position - centre).length() / 80.0f);
            shape.alpha = std::max(shape.alpha, float(vertex.color.a) / 255.0f);
        }
        return shape;
    }

    // Everything in view.
    const ax::Rect everywhere = ax::Rect(-1e6f, -1e6f, 2e6f, 2e6f);
    const ax::Vec2 centre = WorldZone::blockToPoint(10, 10);
    std::unique_ptr<ax::test::RecordingDeviceScope> device;
    VectorLayer* layer = nullptr;
};

TEST_F(VectorLayerTest, AFieldPulsesOutToItsReachAndRestartsEveryFiveReaches)
{
    machine(kProtector);
    struct Case {
        float time;
        float radius;
    };
    // Field 3: 10 blocks a second, visible while below 3, again after 15 blocks of growth.
    const Case cases[] = {{0.1f, 1.0f}, {0.25f, 2.5f}, {0.3f, 0.0f}, {1.0f, 0.0f}, {1.5f, 0.0f}, {1.62f, 1.2f}};
    // At 0.25 s the ring has grown 2.5 blocks. At 1.62 s it has grown 16.2, and taking off the 15
    // of a full cycle leaves 1.2.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        layer->buildShapes(c.time, false, everywhere);
        const Shape ring = measure(layer->getLines(), centre);
        EXPECT_NEAR(ring.radius, c.radius, 0.01f);
        if (c.radius > 0.0f) {
            // The alpha fades linearly to nothing at the reach: radius 1 gives 2/3 × 0.44, about
            // 0.29. As the highest alpha is measured, a trailing ring may not be brighter than
            // this either.
            EXPECT_NEAR(ring.alpha, (1.0f - c.radius / 3.0f) * 0.44f, 0.01f);
        }
        EXPECT_TRUE(layer->getTriangles().empty());
    }
    // Past half a block, a second ring follows half a block behind.
    layer->buildShapes(0.03f, false, everywhere);
    const size_t oneRing = layer->getLines().size();
    layer->buildShapes(0.1f, false, everywhere);
    EXPECT_GT(layer->getLines().size(), oneRing);
}

TEST_F(VectorLayerTest, TheRangeViewShowsASteadyDiscJustInsideTheReach)
{
    machine(kProtector);
    // Unlike the pulse, the radius may not vary with time; the alpha may move within a narrow
    // band.
    for (float time : {0.0f, 0.2f, 0.7f}) {
        layer->buildShapes(time, true, everywhere);
        const Shape disc = measure(layer->getTriangles(), centre);
        // The disc's smoothed edge adds a point.
        EXPECT_NEAR(disc.radius, 2.99f, 0.02f);
        EXPECT_GE(disc.alpha, 0.078125f - 0.005f);
        EXPECT_LE(disc.alpha, 0.109375f + 0.005f);
    }
}

TEST_F(VectorLayerTest, ASuppressorReachesItsPowerAndAFieldOutOfViewIsSkipped)
{
    machine(kSuppressor);
    layer->buildShapes(0.0f, true, everywhere);
    EXPECT_NEAR(measure(layer->getTriangles(), centre).radius, 1.99f, 0.02f);
    const ax::Rect farAway(100000.0f, 100000.0f, 100.0f, 100.0f);
    // The second call must also drop the triangles of the first, or the list would not be empty.
    layer->buildShapes(0.0f, true, farAway);
    EXPECT_TRUE(layer->getTriangles().empty());
}

TEST_F(VectorLayerTest, AMinigameDrawsThreeRingsOnlyWithARadius)
{
    machine(kArena);
    layer->buildShapes(0.0f, false, everywhere);
    EXPECT_TRUE(layer->getLines().empty());
    ax::ValueMap data;
    data["r"] = ax::Value(4.0f);
    machine(kArena, data);
    layer->buildShapes(0.0f, false, everywhere);
    // A 2 × 2 machine centres between its four blocks.
    const Shape rings = measure(layer->getLines(), centre + ax::Vec2(40.0f, 40.0f));
    EXPECT_GE(rings.radius, 4.0f - 0.01f);
    EXPECT_LE(rings.radius, 4.1f + 0.01f);
    EXPECT_NEAR(rings.alpha, 0.8f, 0.01f);
}

}
}
