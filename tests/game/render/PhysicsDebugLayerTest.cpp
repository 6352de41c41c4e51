#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GLZoneFixture.h"
#include "gui/GameGui.h"
#include "render/SceneRenderer.h"
#include "render/WorldRenderer.h"
#include "world/BaseBlock.h"
#include "world/Player.h"
#include "world/WorldZone.h"
#include "world/physics/ChipmunkSpace.h"
#include "world/physics/Physical.h"

namespace kelvor::test {
namespace {

constexpr uint16_t kEarth = 3;
constexpr int32_t kBlockX = 30;
constexpr int32_t kBlockY = 30;
constexpr float kBallRadius = 24.0f;

// The zone drawn in the 64 × 64 window at zoom 0.25, so a block covers 20 pixels: earth at block (30, 30)
// in the middle of the view with its collision box, a ball of radius 24 (6 pixels) centred on the block
// above. Everything but the world's layers is hidden, so the debug drawing alone reaches the screen.
class PhysicsDebugLayerTest : public GLZoneFixture {
protected:
    void SetUp() override
    {
        GLZoneFixture::SetUp();
        if (HasFatalFailure())
            return;
        fillChunks(0);
        feed(kBlockX, kBlockY, 1, 1, kEarth);
        zone->getBlock(kBlockX, kBlockY, false)->updatePhysics();
        ball = Physical::create(nullptr);
        ball->retain();
        ball->setCircle(kBallRadius, cpvzero);
        const ax::Vec2 above = WorldZone::blockToPoint(kBlockX, kBlockY - 1);
        ball->setPosition(cpv(above.x, above.y));
        zone->getSpace()->add(ball);

        renderer()->setZoom(0.25f);
        // The camera looks 64 points above the player.
        player->setPosition(WorldZone::blockToPoint(kBlockX, kBlockY) - ax::Vec2(0.0f, 64.0f));
        renderer()->updateCamera(1.0f);
        renderer()->getLightMap()->setVisible(false);
        renderer()->getBackdropNode()->setVisible(false);
        zone->getSceneRenderer()->getGameGui()->setVisible(false);
        scene->addChild(zone);
    }

    void TearDown() override
    {
        // Leaving the zone lets its space go with the ball in it.
        if (zone->getSpace())
            zone->getSpace()->remove(ball);
        ball->release();
        zone->removeFromParent();
        GLZoneFixture::TearDown();
    }

    ax::Vec2 screen(const ax::Vec2& world) const { return renderer()->worldToScreen(world); }

    static bool isWhite(const Pixel& p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; }
    static bool isRed(const Pixel& p) { return p[0] > 200 && p[1] < 60 && p[2] < 60; }

    // The columns of one pixel row that match, left to right.
    template <typename Match>
    static std::vector<int> columnsWhere(int row, Match match)
    {
        std::vector<int> columns;
        for (int x = 0; x < 64; ++x)
            if (match(pixelAt(x, row)))
                columns.push_back(x);
        return columns;
    }

    // True when some pixel within one of (x, y) matches: a thin line lands on either side of its edge.
    template <typename Match>
    static bool near(float x, float y, Match match)
    {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (match(pixelAt(int(x) + dx, int(y) + dy)))
                    return true;
        return false;
    }

    Physical* ball = nullptr;
};

TEST_F(PhysicsDebugLayerTest, ShownTheLayerOutlinesTheBlocksAndBodiesWhereTheyAreAndHiddenDrawsNothing)
{
    ax::Node* layer = renderer()->getPhysicsDebugNode();
    ASSERT_NE(layer, nullptr);
    const ax::Vec2 centre = screen(WorldZone::blockToPoint(kBlockX, kBlockY));
    const ax::Vec2 ballCentre = screen(WorldZone::blockToPoint(kBlockX, kBlockY - 1));
    const float blockPixels = 80.0f * 0.25f;
    const int row = int(centre.y);

    drawFrame();
    EXPECT_TRUE(columnsWhere(row, isWhite).empty()) << "hidden, the layer draws nothing";
    EXPECT_FALSE(near(ballCentre.x, ballCentre.y, isRed));

    layer->setVisible(true);
    drawFrame();
    // The block's box: its left and right edges on the row through its centre, nothing between them.
    const std::vector<int> edges = columnsWhere(row, isWhite);
    ASSERT_FALSE(edges.empty());
    EXPECT_NEAR(edges.front(), centre.x - blockPixels / 2, 1.5f);
    EXPECT_NEAR(edges.back(), centre.x + blockPixels / 2, 1.5f);
    for (int x : edges)
        EXPECT_TRUE(x < centre.x - blockPixels / 2 + 2 || x > centre.x + blockPixels / 2 - 2) << x;
    EXPECT_TRUE(near(centre.x, centre.y + blockPixels / 2, isWhite)) << "its top edge";
    EXPECT_TRUE(near(centre.x, centre.y - blockPixels / 2, isWhite)) << "its bottom edge";
    // The ball: a red dot at its body, a white ring of its radius round it.
    EXPECT_TRUE(near(ballCentre.x, ballCentre.y, isRed));
    EXPECT_TRUE(near(ballCentre.x + kBallRadius * 0.25f, ballCentre.y, isWhite));
    EXPECT_TRUE(near(ballCentre.x - kBallRadius * 0.25f, ballCentre.y, isWhite));

    layer->setVisible(false);
    drawFrame();
    EXPECT_TRUE(columnsWhere(row, isWhite).empty());
    EXPECT_FALSE(near(ballCentre.x, ballCentre.y, isRed));
}

TEST_F(PhysicsDebugLayerTest, OutsideAnActiveZoneTheLayerWarnsAndDrawsNothing)
{
    renderer()->getPhysicsDebugNode()->setVisible(true);
    zone->leave();
    // A frame drawn while the zone is being left.
    zone->getSceneRenderer()->setVisible(true);
    drawFrame();
    EXPECT_TRUE(capture.contains("[PhysicsDebugNode] Warning - zone state isn't active"));
    const ax::Vec2 centre = screen(WorldZone::blockToPoint(kBlockX, kBlockY));
    EXPECT_TRUE(columnsWhere(int(centre.y), isWhite).empty());
}

}
}
