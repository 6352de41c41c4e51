#include <gtest/gtest.h>

#include <algorithm>

#include "2d/LayerColor.h"
#include "GLZoneFixture.h"
#include "render/Lightmapper.h"
#include "render/WorldRenderer.h"
#include "world/GameConfig.h"
#include "world/Player.h"
#include "world/WorldZone.h"
#include "world/definitions/Item.h"

namespace kelvor::test {
namespace {

constexpr uint16_t kEarth = 3;
constexpr uint16_t kLamp = 700;

// The light map drawn over a white scene in the 64 × 64 window, at zoom 0.1 so a block covers 8 pixels:
// the view shows blocks 26 to 33 across, a lamp of light 8 and colour (200, 100, 40) shines from block
// (24, 30) left of it.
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
        lookAtTheCentre();
        lightmapper = Lightmapper::create(zone);
        lightmapper->retain();
        paint(ax::Color3B::WHITE, 0);
        scene->addChildWithZOrder(lightmapper, 1);
    }

    void TearDown() override
    {
        lightmapper->release();
        GLZoneFixture::TearDown();
    }

    void lookAtTheCentre()
    {
        // The camera looks 64 points above the player: centre the view on block (30, 30).
        player->setPosition(WorldZone::blockToPoint(30, 30) - ax::Vec2(0.0f, 64.0f));
        renderer()->updateCamera(1.0f);
        // The player's own light would cut into the darkness where it stands: keep it out of view.
        player->setPosition(WorldZone::blockToPoint(2, 2));
    }

    // The world under the light map: the colour from the window's pixel column left to its right edge.
    void paint(const ax::Color3B& colour, int left)
    {
        auto* ground = ax::LayerColor::createWithColor(ax::Color4B(colour, 255));
        ground->setContentSize(ax::Size(float(64 - left), 64));
        ground->setPosition(ax::Vec2(float(left), 0));
        scene->addChildWithZOrder(ground, 0);
    }

    // A teleporter, whose damaging field tints the texels up to 50 blocks around it.
    void placeField(int32_t x, int32_t y)
    {
        Item* teleporter = config->getItemByName("mechanical/teleporter");
        ASSERT_NE(teleporter, nullptr);
        zone->setMetaBlock(x, y, teleporter, {});
        zone->update(0.0f);
        ASSERT_NE(zone->getNearestDamagingField(), nullptr);
        // The zone's frame has moved the camera to the player.
        lookAtTheCentre();
    }

    // Noon, with every column open to the sky down to the zone's bottom.
    void daylight()
    {
        ax::ValueMap status;
        status["w"] = ax::Value(ax::ValueVector{ax::Value(5000), ax::Value(0), ax::Value(0), ax::Value(0),
            ax::Value(0), ax::Value(0)});
        zone->updateStatus(status);
        for (int32_t column = 0; column < zone->getWidth(); ++column)
            zone->setLightHeight(column, zone->getHeight());
        // The first frame takes the time of day, the next its daylight; each moves the camera to the player.
        zone->update(0.0f);
        zone->update(0.0f);
        ASSERT_FLOAT_EQ(zone->getDaylight(), 1.0f);
        lookAtTheCentre();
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

TEST_F(LightmapperDrawTest, DaylightLeavesTheWorldAsDrawnEvenNearAField)
{
    // A sky blue world: daylight must neither dim nor tint it, though every texel holds the field's colour.
    const ax::Color3B sky(90, 150, 220);
    paint(sky, 0);
    placeField(30, 36);
    daylight();
    drawLitFrame();
    ASSERT_GT(lightmapper->getTexel(30, 30)[2], 150);
    for (int32_t y = 27; y <= 33; ++y)
        for (int32_t x = 28; x <= 33; ++x) {
            const Pixel pixel = blockPixel(x, y);
            EXPECT_NEAR(pixel[0], sky.r, 2) << x << ", " << y;
            EXPECT_NEAR(pixel[1], sky.g, 2) << x << ", " << y;
            EXPECT_NEAR(pixel[2], sky.b, 2) << x << ", " << y;
        }
}

TEST_F(LightmapperDrawTest, DarknessNearAFieldStaysDark)
{
    placeField(30, 30);
    drawLitFrame();
    const LightGrid::Texel texel = lightmapper->getTexel(31, 31);
    ASSERT_GE(texel[3], 150);
    ASSERT_GT(texel[2], 150) << "the texel holds the field's blue";
    // Over white the darkness leaves 55 of every channel: the field's colour may shade it, never light it.
    const Pixel dark = blockPixel(31, 31);
    for (int c = 0; c < 3; ++c)
        EXPECT_LE(dark[c], 80) << "channel " << c;
    EXPECT_LE(*std::max_element(dark.begin(), dark.begin() + 3) - *std::min_element(dark.begin(), dark.begin() + 3),
        25);
}

TEST_F(LightmapperDrawTest, ALampsColourTintsTheBlocksItLightsWithoutDimmingThem)
{
    // The lamp's neighbours are fully lit: block 28 lies on white, block 30 on grey.
    feed(29, 32, 1, 1, kLamp);
    paint(ax::Color3B(128, 128, 128), 24);
    drawLitFrame();
    const Pixel warm = blockPixel(30, 32);
    EXPECT_GT(warm[0], 128 + 15);
    EXPECT_GT(warm[0], warm[1] + 8);
    EXPECT_GT(warm[1], warm[2]);
    EXPECT_GE(warm[2], 122) << "coloured light never dims a channel";
    EXPECT_LT(warm[0], 200) << "nor washes the block out";
    // The lamp's own cell is dark (its level is only its light), and blends a little into its neighbours.
    const Pixel white = blockPixel(28, 32);
    for (int c = 0; c < 3; ++c)
        EXPECT_GE(white[c], 235) << "channel " << c;

    // Thirteen blocks from a field the pass has mixed mostly the field's colour into the light: the lit
    // block takes that, and still nothing dims.
    placeField(30, 45);
    drawLitFrame();
    const Pixel mixed = blockPixel(30, 32);
    EXPECT_GT(mixed[2], 128 + 15);
    EXPECT_GT(mixed[2], mixed[0] + 8);
    EXPECT_GE(*std::min_element(mixed.begin(), mixed.begin() + 3), 122);
}

TEST_F(LightmapperDrawTest, ADeadPlayersTintReddensTheDimmedWorld)
{
    player->setHealth(0.0f);
    drawLitFrame(1.0f / 3);
    // (30, 5, 5) at darkness 160: 95 of 255 of the white stays in green and blue, and the red is lifted by
    // less than a third of the white.
    const Pixel far = blockPixel(33, 33);
    EXPECT_NEAR(far[1], 95, 6);
    EXPECT_NEAR(far[2], 95, 6);
    EXPECT_GT(far[0], far[1] + 15);
    EXPECT_LT(far[0], 95 + 85);
}

}
}
