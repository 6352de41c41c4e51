#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>

#include "2d/RenderTexture.h"
#include "2d/sprites/Sprite.h"
#include "base/events/EventDispatcher.h"
#include "platform/FileUtils.h"
#include "render/CavernRenderer.h"
#include "render/Lightmapper.h"
#include "render/Parallaxer.h"
#include "render/WorldRenderer.h"
#include "shell/GameManager.h"
#include "support/JsonValues.h"
#include "support/RecordingDevice.h"
#include "support/ZoneHarness.h"
#include "world/BaseBlock.h"
#include "world/GameConfig.h"
#include "base/GameEvents.h"
#include "world/InventoryItem.h"
#include "world/Player.h"
#include "world/WorldZone.h"
#include "world/definitions/Item.h"

namespace kelvor::test {
namespace {

constexpr uint16_t kEarth = 3;
constexpr uint16_t kBrickBack = 10;
constexpr uint16_t kLamp = 700;
constexpr uint16_t kWall = 701;

using Texel = std::array<uint8_t, 4>;

// The light pass over the harness zone at block (128, 64), every chunk in view loaded with earth over
// earth base, deep below any light height: no sky light reaches it.
class LightmapperTest : public ZoneHarness {
protected:
    void SetUp() override
    {
        device = std::make_unique<ax::test::RecordingDeviceScope>();
        ZoneHarness::SetUp();
        ax::FileUtils::getInstance()->addSearchPath(KELVOR_ASSET_DIR, false);
        ax::FileUtils::getInstance()->addSearchPath(KELVOR_CONTENT_DIR, false);
        lookAtBlock(128, 64);
        fillWithEarth();
        lightmapper = Lightmapper::create(zone);
        lightmapper->retain();
        lamp = config->getItem(kLamp);
        ASSERT_NE(lamp, nullptr);
    }

    void TearDown() override
    {
        lightmapper->release();
        lamp->light = 8.0f;
        ZoneHarness::TearDown();
        device.reset();
    }

    void fillWithEarth()
    {
        for (int32_t index = 0; index < zone->getChunkCount(); ++index)
            fillChunk(index, [](int32_t) { return front(kEarth); });
    }

    void place(int32_t x, int32_t y, BlockWords words) { feedBlocks(x, y, 1, 1, [&](int32_t) { return words; }); }
    void pass(float dt = 0.0f) { lightmapper->computeLight(dt); }
    Texel at(int32_t x, int32_t y) const { return lightmapper->getTexel(x, y); }

    std::unique_ptr<ax::test::RecordingDeviceScope> device;
    Lightmapper* lightmapper = nullptr;
    Item* lamp = nullptr;
};

TEST_F(LightmapperTest, TheGridCoversTheViewWithAnEightBlockMarginAndUnlitBlocksAreDark)
{
    pass();
    // 1536 × 864 at zoom 1: 20 × 11 blocks, and 8 more on every side.
    EXPECT_EQ(lightmapper->getGridWidth(), 36);
    EXPECT_EQ(lightmapper->getGridHeight(), 27);
    EXPECT_EQ(lightmapper->getGrid().getByteCount(), size_t(36 * 27 * 4));
    const ax::Rect& rect = lightmapper->getLightRect();
    const ax::Vec2 topLeft = zone->getTopLeftVisibleBlock();
    EXPECT_FLOAT_EQ(rect.origin.x, topLeft.x - 8);
    EXPECT_FLOAT_EQ(rect.origin.y, topLeft.y - 8);
    EXPECT_EQ(at(128, 64), (Texel{0, 0, 0, 200}));
    // Reading the clock makes no game manager (which would also make a player of its own).
    EXPECT_EQ(GameManager::getExistingInstance(), nullptr);
    EXPECT_EQ(Player::getCurrent(), player);
    EXPECT_FALSE(lightmapper->isSkyVisible());
    EXPECT_FALSE(lightmapper->isCavernVisible());
    EXPECT_FLOAT_EQ(zone->getSkyExposure(), 0.0f);

    // The darkness stays at 200 from pass to pass: the decaying flash does not lift it.
    lightmapper->setFlash(1.0f);
    for (int i = 0; i < 100; ++i)
        pass(1.0f / 60);
    EXPECT_FLOAT_EQ(lightmapper->getFlash(), 0.0f);
    EXPECT_EQ(at(128, 64)[3], 200);

    lightmapper->setFullDarkness(true);
    pass();
    EXPECT_EQ(at(128, 64)[3], 255);
}

TEST_F(LightmapperTest, TheHellBiomeIsThirtyLighter)
{
    zone->leave();
    ax::ValueMap section = zoneSection(256, 128, 32, 32);
    section["biome"] = ax::Value("hell");
    ASSERT_TRUE(zone->configure(section));
    zone->enter();
    lookAtBlock(128, 64);
    fillWithEarth();
    pass();
    EXPECT_EQ(at(128, 64)[3], 170);
}

TEST_F(LightmapperTest, ALightSourceSpreadsItsRingsAndNeverTakesLightItself)
{
    struct Case {
        float light;
        int32_t litRadius;
    };
    // 0.5 still spreads one ring; 3.7 three; 20 caps at eight.
    const Case cases[] = {{0.5f, 1}, {3.7f, 3}, {20.0f, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.light);
        lamp->light = c.light;
        place(128, 64, front(kLamp));
        pass();
        // The outermost ring gains 200 / r⁴ × F × 20, F the light clamped to [1, 8].
        const float strength = std::clamp(c.light, 1.0f, 8.0f);
        const float r4 = float(c.litRadius * c.litRadius * c.litRadius * c.litRadius);
        const auto outer = uint8_t(std::max(0.0f, 200.0f - 200.0f / r4 * strength * 20.0f));
        EXPECT_EQ(at(128 + c.litRadius, 64)[3], outer);
        EXPECT_EQ(at(128, 64 - c.litRadius)[3], outer);
        EXPECT_EQ(at(128 + c.litRadius + 1, 64)[3], 200);
        // The source keeps its own level: 200 minus the full light.
        EXPECT_EQ(at(128, 64)[3], uint8_t(std::max(0.0f, 200.0f - c.light)));
        place(128, 64, front(kEarth));
    }

    // Ring colour: 0.15 of the lamp's colour (c8 64 28) at distance 1, over 4 squared diagonally.
    lamp->light = 8.0f;
    place(128, 64, front(kLamp));
    pass();
    EXPECT_EQ(at(129, 64), (Texel{30, 15, 6, 0}));
    EXPECT_EQ(at(129, 65), (Texel{7, 3, 1, 0}));

    // Two sources side by side: neither takes the other's light, whichever comes first in the list.
    lamp->light = 20.0f;
    place(129, 64, front(kLamp));
    place(127, 64, front(kLamp));
    pass();
    EXPECT_EQ(at(127, 64)[3], 180);
    EXPECT_EQ(at(128, 64)[3], 180);
    EXPECT_EQ(at(129, 64)[3], 180);
}

TEST_F(LightmapperTest, ALightSourceInLiquidShinesAtNineTenths)
{
    lamp->light = 20.0f;
    // Water (190) at level 3 around the lamp.
    place(128, 64, BlockWords{2 | (190 << 8) | (3 << 16), 0, kLamp});
    pass();
    EXPECT_EQ(at(128, 64)[3], 182);
}

TEST_F(LightmapperTest, OpenSkyReachesBaseZeroBlocksUnlessAWholeBlockCoversThem)
{
    ax::ValueMap status;
    // Noon: full daylight.
    status["w"] = ax::Value(ax::ValueVector{ax::Value(5000), ax::Value(0), ax::Value(0), ax::Value(0),
        ax::Value(0), ax::Value(0)});
    zone->updateStatus(status);
    lookAtBlock(128, 5);
    // The first frame takes the time of day, the next its daylight.
    frame();
    frame();
    // Row 0 has nothing above it; row 1 lies under a whole wall; both are open sky with a backdrop.
    place(128, 0, BlockWords{0, kBrickBack, kWall});
    place(128, 1, BlockWords{0, kBrickBack, 0});
    place(130, 1, BlockWords{0, kBrickBack, 0});
    // Under an overhang without a back wall the sky still shows.
    place(132, 0, BlockWords{0, kBrickBack, kWall});
    place(132, 1, BlockWords{0, 0, 0});
    ASSERT_NE(zone->getBlock(132, 1, false)->getBackItem(), nullptr) << "code 0 names the configuration's empty item";
    pass();
    EXPECT_EQ(at(128, 1)[3], 200);
    EXPECT_EQ(at(130, 1)[3], 0);
    EXPECT_EQ(at(132, 1)[3], 0);
    EXPECT_TRUE(lightmapper->isSkyVisible());
    EXPECT_FALSE(lightmapper->isCavernVisible());
    EXPECT_GT(zone->getSkyExposure(), 0.0f);

    // Once the light height reaches the row, the cover no longer matters.
    zone->setLightHeight(128, 1);
    pass();
    EXPECT_EQ(at(128, 1)[3], 0);
}

TEST_F(LightmapperTest, TheWorldRendererShowsTheBackdropItsLightMapPicks)
{
    WorldRenderer* renderer = zone->getWorldRenderer();
    Lightmapper* own = renderer->getLightmapper();
    ASSERT_NE(own, nullptr);
    ASSERT_NE(renderer->getSkyBackdrop(), nullptr);
    ASSERT_NE(renderer->getCavernBackdrop(), nullptr);
    // Deep in earth: neither backdrop.
    renderer->update(1.0f / 60);
    EXPECT_FALSE(renderer->getSkyBackdrop()->isVisible());
    EXPECT_FALSE(renderer->getCavernBackdrop()->isVisible());
    // A cave background in view: the caverns.
    place(128, 64, BlockWords{1, 0, 0});
    renderer->update(1.0f / 60);
    EXPECT_FALSE(renderer->getSkyBackdrop()->isVisible());
    EXPECT_TRUE(renderer->getCavernBackdrop()->isVisible());
    // Open sky wins over caves.
    place(129, 64, BlockWords{0, 0, 0});
    renderer->update(1.0f / 60);
    EXPECT_TRUE(renderer->getSkyBackdrop()->isVisible());
    EXPECT_FALSE(renderer->getCavernBackdrop()->isVisible());
}

TEST_F(LightmapperTest, ColumnsLightDownToFiveBlocksBelowTheirLightHeight)
{
    // Row 10 of a 128-high zone: the fade from a quarter of the height has not begun.
    lookAtBlock(128, 10);
    ax::ValueMap status;
    status["w"] = ax::Value(ax::ValueVector{ax::Value(5000), ax::Value(0), ax::Value(0), ax::Value(0),
        ax::Value(0), ax::Value(0)});
    zone->updateStatus(status);
    frame();
    frame();
    for (int32_t column = 120; column <= 136; ++column)
        zone->setLightHeight(column, 10);
    pass();
    // At the light height every column gives its full weight: 250 + 2 × 150 + 2 × 75, clamped to 255.
    EXPECT_EQ(at(128, 10)[3], 0);
    // Five rows below, nothing.
    EXPECT_EQ(at(128, 15)[3], 200);
    // A cave background (base 1) counts for the cavern backdrop.
    place(128, 20, BlockWords{1, 0, 0});
    pass();
    EXPECT_TRUE(lightmapper->isCavernVisible());
}

TEST_F(LightmapperTest, ADeadPlayerTintsEveryTexelTowardsDarkRed)
{
    player->setHealth(0.0f);
    // dt 1/3 closes the whole gap in one pass.
    pass(1.0f / 3);
    EXPECT_FLOAT_EQ(lightmapper->getDamageTint(), 1.0f);
    EXPECT_EQ(at(128, 64), (Texel{30, 5, 5, 160}));
    EXPECT_EQ(at(140, 60), (Texel{30, 5, 5, 160}));

    // Alive again, the tint fades by three times the frame time of the remaining gap.
    player->setHealth(5.0f);
    pass(0.1f);
    EXPECT_NEAR(lightmapper->getDamageTint(), 0.7f, 1e-5);
}

TEST_F(LightmapperTest, TheNearestDamagingFieldTintsTheBlocksAroundItWithItsColour)
{
    Item* teleporter = config->getItemByName("mechanical/teleporter");
    ASSERT_NE(teleporter, nullptr);
    zone->setMetaBlock(128, 64, teleporter, {});
    frame();
    ASSERT_EQ(zone->getNearestDamagingField(), zone->getMetaBlock(128, 64));
    pass();
    const ax::Color3B& colour = teleporter->color;
    EXPECT_NE(colour, ax::Color3B::WHITE) << "the field's own colour, not the default";
    EXPECT_EQ(at(128, 64), (Texel{colour.r, colour.g, colour.b, 200}));
    // Ten blocks away the tint is four fifths of the way from unlit black.
    const Texel near = at(138, 64);
    EXPECT_NEAR(near[0], colour.r * 0.8f, 1.0f);
    EXPECT_NEAR(near[2], colour.b * 0.8f, 1.0f);
}

TEST_F(LightmapperTest, ANullSourceCellIsReportedOncePerCell)
{
    // A lamp whose light sits two blocks up, in a row of the light rectangle no chunk has loaded yet.
    zone->leave();
    ASSERT_TRUE(zone->configure(zoneSection(256, 128, 32, 32)));
    zone->enter();
    lookAtBlock(128, 64);
    fillChunk(4 + 2 * zone->getChunksAcross());
    lamp->lightPosition[1] = -2.0f;
    place(130, 64, front(kLamp));
    pass();
    pass();
    lamp->lightPosition[1] = 0.0f;
    EXPECT_TRUE(capture.contains("[Lightmapper] Null block at 130 62"));
    size_t reports = 0;
    for (const std::string& text : capture.texts())
        reports += text.find("[Lightmapper] Null block at") != std::string::npos ? 1 : 0;
    EXPECT_EQ(reports, 1u);
    // It still spreads: the block below its cell is lit.
    EXPECT_EQ(at(130, 64)[3], 0);
}

TEST_F(LightmapperTest, WornLightBonusesLowerTheDarknessAndTheBrightestUsableAccessoryLightsThePlayer)
{
    auto define = [&](const char* name, const std::string& json) {
        ax::Value definition;
        EXPECT_TRUE(parseJsonValue(json, definition)) << json;
        return config->addItem(name, definition.asValueMap());
    };
    Item* visor = define("test/visor", R"({"code": 9001, "use": {"skill bonus": {}}, "bonus": {"light": 40}})");
    Item* goggles = define("test/goggles", R"({"code": 9002, "use": {"skill bonus": {}}, "bonus": {"light": 70}})");
    Item* unused = define("test/unused-bonus", R"({"code": 9003, "bonus": {"light": 150}})");
    Item* candle = define("test/candle", R"({"code": 9004, "category": "accessories", "light": 2})");
    Item* torch = define("test/torch", R"({"code": 9005, "category": "accessories", "light": 5})");
    Item* lantern = define("test/lantern", R"({"code": 9006, "inventory_type": "accessory", "light": 5})");
    Item* sun = define("test/sun", R"({"code": 9007, "category": "accessories", "light": 9})");
    Item* flare = define("test/flare", R"({"code": 9008, "light": 7})");
    lightmapper->onEnter();
    player->setSkill("stamina", 1);
    auto wear = [&](Item* item, InventoryContainer container, int64_t slot) {
        player->setInventoryItem(item, 1, container, slot);
    };

    // Light bonuses count only from equipment with the skill-bonus use; a light accessory only within the
    // six usable slots and only of the accessory kind; of equal lights the first slot's.
    wear(goggles, InventoryContainer::Accessories, 0);
    wear(unused, InventoryContainer::Equipment, 0);
    wear(visor, InventoryContainer::Equipment, 1);
    wear(candle, InventoryContainer::Accessories, 1);
    wear(torch, InventoryContainer::Accessories, 2);
    wear(lantern, InventoryContainer::Accessories, 3);
    wear(flare, InventoryContainer::Accessories, 4);
    wear(sun, InventoryContainer::Accessories, 6);
    player->applyPendingInventoryChanges();
    EXPECT_FLOAT_EQ(lightmapper->getBaseDarkness(), 160.0f);
    EXPECT_EQ(lightmapper->getBestLightAccessory(), torch);
    pass();
    EXPECT_EQ(at(128, 64)[3], 160);

    wear(goggles, InventoryContainer::Equipment, 2);
    wear(sun, InventoryContainer::Accessories, 5);
    player->applyPendingInventoryChanges();
    EXPECT_FLOAT_EQ(lightmapper->getBaseDarkness(), 130.0f) << "the strongest bonus wins";
    EXPECT_EQ(lightmapper->getBestLightAccessory(), sun);

    // Taking everything off restores the unlit darkness and leaves no light accessory behind.
    for (Item* item : {visor, goggles, unused, candle, torch, lantern, flare, sun})
        player->setInventoryItem(item, 0, InventoryContainer::Inventory, 0);
    player->applyPendingInventoryChanges();
    EXPECT_FLOAT_EQ(lightmapper->getBaseDarkness(), 200.0f);
    EXPECT_EQ(lightmapper->getBestLightAccessory(), nullptr);
    pass();
    EXPECT_EQ(at(128, 64)[3], 200);
    lightmapper->onExit();
}

TEST_F(LightmapperTest, ThePlayerCarriesTheBrighterOfItsHeldItemAndItsBestLightAccessory)
{
    ax::Value definition;
    auto define = [&](const char* name, const char* json) {
        EXPECT_TRUE(parseJsonValue(json, definition)) << json;
        return config->addItem(name, definition.asValueMap());
    };
    Item* torch = define("test/torch", R"({"code": 9005, "category": "accessories", "light": 5, "light_color": "ff0000"})");
    Item* flare = define("test/flare", R"({"code": 9008, "action": "melee", "light": 7, "light_color": "00ff00"})");
    Item* dim = define("test/dim", R"({"code": 9009, "action": "melee", "light": 5, "light_color": "0000ff"})");
    ax::Sprite* shape = lightmapper->getPlayerLightSprite();
    ASSERT_NE(shape, nullptr);
    lightmapper->onEnter();
    // The light's reach in blocks: its "light" (4 without one) × 0.65, flickering by 0.1 either way.
    auto carried = [&] {
        lightmapper->update(0.0f);
        lightmapper->visit(director->getRenderer(), ax::Mat4::IDENTITY, 0);
        // Queued commands point into the sprites: they are drawn before the sprites go.
        director->getRenderer()->render();
        return shape->getScaleX() * shape->getContentSize().width / 80.0f / 2.0f;
    };
    struct Case {
        Item* accessory;
        Item* held;
        float light;
        ax::Color3B colour;
    } cases[] = {
        {nullptr, nullptr, 4.0f, ax::Color3B::WHITE},
        {torch, nullptr, 5.0f, ax::Color3B(255, 0, 0)},
        {torch, flare, 7.0f, ax::Color3B(0, 255, 0)},
        {torch, dim, 5.0f, ax::Color3B(0, 0, 255)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.light);
        for (Item* item : {torch, flare, dim})
            player->setInventoryItem(item, 0, InventoryContainer::Inventory, 0);
        if (c.accessory)
            player->setInventoryItem(c.accessory, 1, InventoryContainer::Accessories, 0);
        if (c.held)
            player->setInventoryItem(c.held, 1, InventoryContainer::Hotbar, 0);
        player->selectHotbarSlot(0);
        player->applyPendingInventoryChanges();
        EXPECT_NEAR(carried(), c.light * 0.65f, 0.1f + 1e-4f);
        EXPECT_EQ(shape->getColor(), c.colour) << "a tie goes to the held item";
    }
    lightmapper->onExit();
}

TEST_F(LightmapperTest, AWindowResizeMakesTheRenderTargetAgainAtHalfTheNewSize)
{
    lightmapper->onEnter();
    ax::RenderTexture* before = lightmapper->getRenderTarget();
    ASSERT_NE(before, nullptr);
    EXPECT_FLOAT_EQ(before->getSprite()->getContentSize().width, kWindowWidth / 2);
    installView(ax::Director::Projection::_2D, 800.0f, 600.0f);
    director->getEventDispatcher()->dispatchCustomEvent(GameEvents::windowResized);
    ax::RenderTexture* after = lightmapper->getRenderTarget();
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->getParent(), lightmapper);
    EXPECT_EQ(lightmapper->getChildrenCount(), 1u);
    EXPECT_FLOAT_EQ(after->getSprite()->getContentSize().width, 400.0f);
    EXPECT_FLOAT_EQ(after->getSprite()->getContentSize().height, 300.0f);
    lightmapper->onExit();
}

TEST_F(LightmapperTest, TheGridIsMadeAgainWhenAResizeChangesItsSizeAtTheSameZoom)
{
    pass();
    ASSERT_EQ(lightmapper->getGridWidth(), 36);
    installView(ax::Director::Projection::_2D, 800.0f, 600.0f);
    lookAtBlock(128, 64);
    pass();
    EXPECT_EQ(lightmapper->getGridWidth(), 10 + 16);
    EXPECT_EQ(lightmapper->getGridHeight(), 8 + 16);
    const ax::Rect& rect = lightmapper->getLightRect();
    EXPECT_EQ(at(int32_t(rect.origin.x) + 25, int32_t(rect.origin.y) + 23)[3], 200);
}

}
}
