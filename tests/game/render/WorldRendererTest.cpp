#include <gtest/gtest.h>

#include "render/WorldRenderer.h"
#include "support/ZoneHarness.h"
#include "world/BaseBlock.h"
#include "world/Player.h"
#include "world/WorldZone.h"

namespace kelvor::test {
namespace {

constexpr uint16_t kEarth = 3;

class WorldRendererTest : public ZoneHarness {
protected:
    WorldRenderer* renderer() const { return zone->getWorldRenderer(); }

    // Puts the camera on the given world point: the player stands 64 points below it.
    void aimCamera(const ax::Vec2& point)
    {
        player->setPosition(point - ax::Vec2(0.0f, 64.0f));
        renderer()->updateCamera(1.0f);
    }
};

TEST_F(WorldRendererTest, InitializesAndBuildsCornerTablesWithAnglesInOrder)
{
    EXPECT_TRUE(capture.contains("[WorldRenderer] Initialized"));
    // Above and right joined without the corner between them: an inner corner at 0.
    EXPECT_EQ(renderer()->getInnerCornerAngles(0b0011), (std::vector<uint16_t>{0}));
    EXPECT_EQ(renderer()->getInnerCornerAngles(0b1111), (std::vector<uint16_t>{0, 90, 180, 270}));
    EXPECT_TRUE(renderer()->getInnerCornerAngles(0xff).empty());
    EXPECT_EQ(renderer()->getOuterCornerAngles(0b10100000), (std::vector<uint16_t>{90, 270}));
    EXPECT_EQ(renderer()->getOuterCornerAngles(0b00010000), (std::vector<uint16_t>{0}));
    EXPECT_TRUE(renderer()->getOuterCornerAngles(0b00010001).empty());
}

TEST_F(WorldRendererTest, ViewRectOfATwentyByElevenScreenHasItsMargins)
{
    installView(ax::Director::Projection::_2D, 1600.0f, 880.0f);
    // Screen edges on block edges: 20 columns 50..69 and 11 rows 54..64.
    aimCamera(ax::Vec2(60 * 80.0f, -60 * 80.0f + 40.0f));
    renderer()->update(0.0f);
    const ax::Rect view = renderer()->getViewRect();
    EXPECT_FLOAT_EQ(view.origin.x, 46.0f);
    EXPECT_FLOAT_EQ(view.origin.y, 53.0f);
    // Both ends count: 25 columns and 16 rows.
    EXPECT_FLOAT_EQ(view.size.width, 24.0f);
    EXPECT_FLOAT_EQ(view.size.height, 15.0f);
    BaseBlock* inside = zone->getBlock(46, 68, true);
    BaseBlock* outside = zone->getBlock(45, 68, true);
    EXPECT_TRUE(renderer()->isBlockVisible(inside));
    EXPECT_FALSE(renderer()->isBlockVisible(outside));
    zone->leave();
    EXPECT_FALSE(renderer()->isBlockVisible(inside));
}

TEST_F(WorldRendererTest, CameraClampsToTheZoneAndJumpsOnlyFarOrOnLongFrames)
{
    const float hx = kWindowWidth / 2;
    player->setPosition(ax::Vec2(100.0f, -3000.0f));
    renderer()->updateCamera(1.0f);
    EXPECT_FLOAT_EQ(renderer()->getCamera().x, hx);
    EXPECT_FLOAT_EQ(renderer()->getCamera().y, -3000.0f + 64.0f);

    // The clamp still holds: the camera stays at the edge.
    player->setPosition(ax::Vec2(300.0f, -3000.0f));
    renderer()->updateCamera(1.0f / 60);
    EXPECT_FLOAT_EQ(renderer()->getCamera().x, hx);

    // Past the edge the camera follows smoothly: part of the way in one short frame.
    player->setPosition(ax::Vec2(hx + 200.0f, -3000.0f));
    renderer()->updateCamera(0.005f);
    EXPECT_GT(renderer()->getCamera().x, hx);
    EXPECT_LT(renderer()->getCamera().x, hx + 200.0f);

    // 400 points or more, or a frame of a second, jumps.
    player->setPosition(ax::Vec2(hx + 1000.0f, -3000.0f));
    renderer()->updateCamera(0.005f);
    EXPECT_FLOAT_EQ(renderer()->getCamera().x, hx + 1000.0f);
    player->setPosition(ax::Vec2(hx + 1100.0f, -3000.0f));
    renderer()->updateCamera(1.0f);
    EXPECT_FLOAT_EQ(renderer()->getCamera().x, hx + 1100.0f);

    // The far side clamps too.
    player->setPosition(ax::Vec2(256 * 80.0f, 0.0f));
    renderer()->updateCamera(1.0f);
    EXPECT_FLOAT_EQ(renderer()->getCamera().x, 256 * 80.0f - hx);
    EXPECT_FLOAT_EQ(renderer()->getCamera().y, -kWindowHeight / 2);
}

TEST_F(WorldRendererTest, RedrawQueueDrainsAtLeastOneBlockPerFrameAndDropsBlocksOutOfView)
{
    lookAtBlock(16, 16);
    fillChunk(0, [](int32_t) { return ZoneHarness::front(kEarth); });
    renderer()->update(0.0f);
    const size_t afterFirstFrame = renderer()->getRedrawQueue().size();
    for (int frames = 0; frames < 100 && !renderer()->getRedrawQueue().empty(); ++frames)
        renderer()->update(0.0f);
    ASSERT_TRUE(renderer()->getRedrawQueue().empty()) << afterFirstFrame;

    // A block out of view is dropped from the queue without being redrawn; it stays dirty.
    BaseBlock* far = zone->getBlock(31, 0, false);
    ASSERT_NE(far, nullptr);
    ASSERT_FALSE(renderer()->isBlockVisible(far));
    BaseBlock* near = zone->getBlock(16, 16, false);
    far->setDirty(true);
    renderer()->queueBlockRender(far);
    renderer()->queueBlockRender(near);
    renderer()->queueBlockRender(near);
    renderer()->setRedrawBudget(0.0);
    renderer()->update(0.0f);
    EXPECT_EQ(renderer()->getRedrawQueue().size(), 2u);
    EXPECT_TRUE(far->isDirty());
    renderer()->update(0.0f);
    EXPECT_EQ(renderer()->getRedrawQueue().size(), 1u);
    renderer()->update(0.0f);
    EXPECT_TRUE(renderer()->getRedrawQueue().empty());
    EXPECT_TRUE(far->isDirty());
    EXPECT_FALSE(near->isDirty());
}

}
}
