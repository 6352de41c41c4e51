#include <gtest/gtest.h>

#include "2d/LayerColor.h"
#include "MaskedDrawFixture.h"
#include "render/Lightmapper.h"
#include "render/WorldRenderer.h"
#include "shell/AudioManager.h"
#include "support/FakeClock.h"
#include "support/GameFixture.h"
#include "world/BlockPayload.h"
#include "world/GameConfig.h"
#include "world/Player.h"
#include "world/WorldZone.h"

namespace kelvor::test {
namespace {

constexpr uint16_t kEarth = 3;
constexpr uint16_t kLamp = 700;

// The light map drawn over a white scene in the 64 × 64 window, at zoom 0.1 so a block covers 8 pixels:
// the view shows blocks 26 to 33 across, a lamp of light 8 shines from block (24, 30) left of it.
class LightmapperDrawTest : public MaskedDrawFixture {
protected:
    void SetUp() override
    {
        MaskedDrawFixture::SetUp();
        config = GameConfig::create(loadGameFixture());
        ASSERT_NE(config, nullptr);
        config->retain();
        player = Player::create(nullptr);
        player->retain();
        zone = WorldZone::create(nullptr);
        zone->retain();
        zone->setClock(&clock);
        zone->setUp();
        ax::ValueMap section;
        section["id"] = ax::Value("z0123abcd99");
        section["size"] = ax::Value(ax::ValueVector{ax::Value(64), ax::Value(64)});
        section["chunk_size"] = ax::Value(ax::ValueVector{ax::Value(32), ax::Value(32)});
        ASSERT_TRUE(zone->configure(section));
        zone->enter();
        for (int32_t chunk = 0; chunk < zone->getChunkCount(); ++chunk)
            feed(chunk % 2 * 32, chunk / 2 * 32, 32, 32, kEarth);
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
        zone->leave();
        zone->release();
        player->release();
        config->release();
        // Its music fade runs on this test's director.
        AudioManager::destroyInstance();
        MaskedDrawFixture::TearDown();
    }

    WorldRenderer* renderer() const { return zone->getWorldRenderer(); }

    void feed(int32_t x, int32_t y, int32_t w, int32_t h, uint16_t code)
    {
        ax::ValueVector words;
        for (int32_t i = 0; i < w * h; ++i) {
            words.emplace_back(2);
            words.emplace_back(0);
            words.emplace_back(int64_t(code));
        }
        ASSERT_TRUE(BlockPayload::apply(zone, ax::ValueVector{ax::Value(x), ax::Value(y), ax::Value(w), ax::Value(h),
            ax::Value(std::move(words))}));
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

    ax::test::FakeClock clock;
    GameConfig* config = nullptr;
    Player* player = nullptr;
    WorldZone* zone = nullptr;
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
