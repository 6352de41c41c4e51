#include <gtest/gtest.h>

#include "2d/LayerColor.h"
#include "GLZoneFixture.h"
#include "render/Lightmapper.h"
#include "render/WorldRenderer.h"
#include "world/Player.h"
#include "world/WorldZone.h"

namespace kelvor::test {
namespace {

constexpr uint16_t kEarth = 3;
constexpr uint16_t kLamp = 700;

// The light map drawn over a white scene in the 64 × 64 window, at zoom 0.1 so a block covers 8 pixels:
// the view shows blocks 26 to 33 across, a lamp of light 8 shines from block (24, 30) left of it.
class LightmapperDrawTest : public GLZoneFixture {
protected:
    void SetUp() override
    {
        GLZoneFixture::SetUp();
        if (HasFatalFailure())
            return;
        fillChunks(kEarth);
        feed(24, 30, 1, 1, kLamp);
        renderer()->setZoom(0.1f);
        // The camera looks 64 points above the player: centre the view on block (30, 30).
        player->setPosition(WorldZone::blockToPoint(30, 30) - ax::Vec2(0.0f, 64.0f));
        renderer()->updateCamera(1.0f);
        // The player's own light would cut into the darkness where it stands: keep it out of view.
        player->setPosition(WorldZone::blockToPoint(2, 2));
        lightmapper = Lightmapper::create(zone);
        lightmapper->retain();
        auto* white = ax::LayerColor::createWithColor(ax::Color4B(255, 255, 255, 255));
        white->setContentSize(ax::Size(64, 64));
        scene->addChild(white);
        scene->addChild(lightmapper);
    }

    void TearDown() override
    {
        lightmapper->release();
        GLZoneFixture::TearDown();
    }

    // The pixel at the centre of block (x, y).
    Pixel blockPixel(int32_t x, int32_t y) const
    {
        const ax::Vec2 point = renderer()->worldToScreen(WorldZone::blockToPoint(x, y));
        return pixelAt(int(point.x), int(point.y));
    }

    void drawLitFrame(float dt = 1.0f / 60)
    {
        lightmapper->update(dt);
        drawFrame();
    }

    Lightmapper* lightmapper = nullptr;
};

TEST_F(LightmapperDrawTest, TheCompositeDarkensUnlitBlocksAndLeavesLitOnesBright)
{
    drawLitFrame();
    // Darkness 200 of 255 over white leaves 55.
    const Pixel far = blockPixel(33, 33);
    EXPECT_NEAR(far[0], 55, 6);
    EXPECT_NEAR(far[1], 55, 6);
    EXPECT_NEAR(far[2], 55, 6);
    // Two blocks from the lamp every neighbour is fully lit: the white shows through.
    const Pixel lit = blockPixel(26, 30);
    EXPECT_NEAR(lit[0], 255, 6);
    EXPECT_NEAR(lit[1], 255, 6);
    EXPECT_NEAR(lit[2], 255, 6);
}

TEST_F(LightmapperDrawTest, ADeadPlayersTintColoursTheDarkness)
{
    player->setHealth(0.0f);
    drawLitFrame(1.0f / 3);
    // (30, 5, 5) at darkness 160: the tint times 160 / 255 plus the white times 95 / 255.
    const Pixel far = blockPixel(33, 33);
    EXPECT_NEAR(far[0], 30 * 160 / 255 + 95, 6);
    EXPECT_NEAR(far[1], 5 * 160 / 255 + 95, 6);
    EXPECT_NEAR(far[2], 5 * 160 / 255 + 95, 6);
}

}
}
