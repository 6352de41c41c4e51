/*
 * Checks the zone map through its pixel buffers, marker nodes and layout values, mostly without
 * drawing anything. buildMap turns the zone into ground texels, one per sampled block, and shade
 * texels, one per chunk. Later changes to the zone or the player reach the map through their own
 * setters, and what happens then depends on whether show has opened it. The map is entered by
 * hand, outside a scene, so fades move only when a test steps the action manager.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "2d/sprites/Sprite.h"
#include "base/Director.h"
#include "base/actions/ActionManager.h"
#include "gui/MultiLabel.h"
#include "gui/Panel.h"
#include "gui/windows/GameMap.h"
#include "gui/SpriteButton.h"
#include "platform/RenderView.h"
#include "renderer/Image.h"
#include "renderer/Renderer.h"
#include "support/GuiZoneHarness.h"
#include "ui/Label.h"
#include "world/GameConfig.h"
#include "world/Player.h"
#include "world/WorldZone.h"

namespace kelvor::test {

namespace {

using Texel = std::array<uint8_t, 4>;

class GameMapTest : public GuiZoneHarness {
protected:
    void SetUp() override
    {
        GuiZoneHarness::SetUp();
        // A perception above zero keeps the shade and the range button in play; the last test
        // lowers it to zero to see them go.
        player->setSkill("perception", 15);
        makeMap();
    }

    void TearDown() override
    {
        // The map goes first, while the zone and player it works with still exist. The capability
        // override is static state that would outlast the test and change the picture size of the
        // next one, so it is withdrawn as well.
        releaseMap();
        ax::Image::setCapabilityOverride(nullptr);
        GuiZoneHarness::TearDown();
    }

    void makeMap()
    {
        map = GameMap::create(zone);
        ASSERT_NE(map, nullptr);
        // No parent holds the map, so the retain keeps it alive past the autorelease pool;
        // releaseMap gives that reference back after the matching onExit.
        map->retain();
        map->onEnter();
    }
    void releaseMap()
    {
        map->onExit();
        map->release();
    }
    Texel ground(int32_t x, int32_t y) const
    {
        // Texels lie row by row from the top with four bytes apiece. In a picture 256 wide, column
        // 3 of row 23 starts at byte (23 * 256 + 3) * 4 = 23564.
        const auto at = size_t((y * map->getPictureWidth() + x) * 4);
        const auto& pixels = map->getGroundPixels();
        return {pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]};
    }
    // The shade has one texel per chunk, and the fourth byte is its alpha: chunk 2 is read from
    // byte 11.
    uint8_t fogAlpha(int32_t chunk) const { return map->getFogPixels()[size_t(chunk) * 4 + 3]; }
    void runActions(double seconds)
    {
        // Half a second becomes 50 steps. The small bound absorbs the rounding left by repeated
        // subtraction, which could otherwise add one step.
        for (double left = seconds; left > 1e-9; left -= 0.01)
            director->getActionManager()->update(0.01f);
    }

    GameMap* map = nullptr;
};

TEST_F(GameMapTest, DefaultBandsColourEachColumnFromItsSurfaceDown)
{
    map->buildMap();
    ASSERT_EQ(map->getPictureWidth(), 256);
    ASSERT_EQ(map->getPictureHeight(), 128);
    // The harness surface lies at rows 20 to 26; columns at or below the middle row 23 start with band 1.
    EXPECT_EQ(ground(0, 19), (Texel{255, 255, 255, 85})) << "the sky";
    EXPECT_EQ(ground(0, 20), (Texel{255, 255, 255, 255})) << "band 0 at a high surface";
    // Column 3 has its surface at row 23, which counts as low, so its top block already shows band
    // 1.
    EXPECT_EQ(ground(3, 23), (Texel{241, 241, 237, 255})) << "band 1's colour at a low surface";
    EXPECT_EQ(ground(0, 127), (Texel{167, 163, 137, 255})) << "the last band reaches the bottom";
    // Columns 0 and 6 may start in different bands, but both must end in the last one at the
    // bottom row.
    EXPECT_EQ(ground(6, 127), (Texel{167, 163, 137, 255}));
    EXPECT_EQ(map->getTitleLabel()->getString(), "HARNESS ZONE");
}

TEST_F(GameMapTest, OneBandColoursEveryColumnToTheBottom)
{
    ax::ValueMap section = zoneSection(64, 64, 32, 32);
    section["biome"] = ax::Value("arctic");
    // The zone is configured anew after the map was made, so buildMap has to read the size and the
    // bands again and not rely on what it saw at creation.
    ASSERT_TRUE(zone->configure(section));
    map->buildMap();
    for (int32_t x : {0, 3, 63}) {
        const int32_t surface = zone->getSurfaceHeight(x);
        EXPECT_EQ(ground(x, surface - 1)[3], 85);
        EXPECT_EQ(ground(x, surface), (Texel{0xe0, 0xe8, 0xf0, 255}));
        EXPECT_EQ(ground(x, 63), (Texel{0xe0, 0xe8, 0xf0, 255}));
    }
}

TEST_F(GameMapTest, AZoneLargerThanTheLargestTextureIsDrawnFromEveryNthBlock)
{
    struct Case {
        int32_t width, height, maxTexture, step;
    };
    // The step is the smallest whole number that brings the longer side within the limit. 100000 /
    // 24 is still about 4167, while 100000 / 25 is 4000. 4097 is one block too wide and already
    // needs step 2. A limit of 0 counts as no limit.
    for (const Case& c : {Case{256, 128, 4096, 1}, Case{256, 128, 0, 1}, Case{8000, 2000, 4096, 2},
             Case{4097, 10, 4096, 2}, Case{100000, 3, 4096, 25}})
        EXPECT_EQ(GameMap::pictureStep(c.width, c.height, c.maxTexture), c.step) << c.width << "x" << c.height;
    ax::Image::GpuCapabilities small;
    small.maxTextureSize = 100;
    ax::Image::setCapabilityOverride(&small);
    map->buildMap();
    // 256 / 2 = 128 exceeds 100, so the step is 3. A partly filled last texel counts: 256 / 3
    // rounds up to 86 and 128 / 3 to 43.
    EXPECT_EQ(map->getPictureWidth(), 86);
    EXPECT_EQ(map->getPictureHeight(), 43);
    EXPECT_EQ(map->getGroundPixels().size(), size_t(86 * 43 * 4));
    // Texel row 42 samples block row 126, which still lies in the last band.
    EXPECT_EQ(ground(0, 42), (Texel{167, 163, 137, 255}));
}

TEST_F(GameMapTest, TheLargestZoneGetsAPictureNoLargerThanTheMapShows)
{
    ax::Image::GpuCapabilities large;
    large.maxTextureSize = 16384;
    ax::Image::setCapabilityOverride(&large);
    ASSERT_TRUE(zone->configure(zoneSection(32767, 32767, 32, 32)));
    map->buildMap();
    // The texture limit alone would allow step 2, since 32767 / 2 rounds up to 16384. The map's
    // own smaller bound decides instead and leads to step 16.
    EXPECT_EQ(map->getPictureWidth(), GameMap::kMaxPictureSide);
    EXPECT_EQ(map->getPictureHeight(), GameMap::kMaxPictureSide);
    EXPECT_EQ(map->getGroundPixels().size(), size_t(GameMap::kMaxPictureSide) * GameMap::kMaxPictureSide * 4);
    // Every 16th block: the surface rows 20 to 26 fall between texel rows 1 and 2.
    EXPECT_EQ(ground(0, 1)[3], 85) << "row 16 is sky";
    EXPECT_EQ(ground(0, 2)[3], 255) << "row 32 is ground";
    EXPECT_EQ(ground(0, 2047), (Texel{167, 163, 137, 255})) << "row 32752 lies in the last band";
}

TEST_F(GameMapTest, ExploredChunksClearAtOnceWhileClosedAndFadeInASecondWhileOpen)
{
    // Explored before the build, so buildMap itself must leave this chunk clear; the next one is
    // explored after it and goes through the zone's change.
    zone->setChunkExplored(1, true);
    map->buildMap();
    ASSERT_EQ(map->getFogPixels().size(), size_t(zone->getChunkCount() * 4));
    EXPECT_EQ(fogAlpha(0), GameMap::kFogAlpha);
    EXPECT_EQ(fogAlpha(1), 0);
    zone->setChunkExplored(2, true);
    EXPECT_EQ(fogAlpha(2), 0) << "closed: at once";
    map->show();
    zone->setChunkExplored(3, true);
    runActions(0.5);
    EXPECT_NEAR(fogAlpha(3), 63, 3) << "half way from half shade";
    // With the earlier half second this makes 1.1 seconds, just past the end of the fade.
    runActions(0.6);
    EXPECT_EQ(fogAlpha(3), 0);
    zone->setChunkExplored(4, true);
    runActions(0.5);
    const std::vector<uint8_t> fog = map->getFogPixels();
    ASSERT_NE(fogAlpha(4), 0) << "a fade is under way";
    // The key of a tween is the chunk's number as text. This one points past the buffer, and junk
    // read as 0 would clear chunk 0, which is still fully shaded, so comparing the whole buffer
    // catches that too.
    int32_t outside = zone->getChunkCount() + 5;
    for (const std::string& key : {std::to_string(outside), std::string("-1"), std::string("junk")}) {
        map->applyTweenValue(0.0f, key);
        EXPECT_EQ(map->getFogPixels(), fog) << "a tween for no chunk of the zone changes no texel: " << key;
    }
}

TEST_F(GameMapTest, TheSidePanelsLinesLieOverItsFrame)
{
    map->show();
    const std::vector<MultiLabel*>& labels = map->getInfoLabels();
    ASSERT_FALSE(labels.empty());
    const Panel* panel = map->getInfoPanel();
    for (const MultiLabel* label : labels) {
        ASSERT_EQ(label->getParent(), panel);
        for (const ax::Node* child : panel->getChildren()) {
            if (std::find(labels.begin(), labels.end(), child) != labels.end())
                continue;
            // The order must be strictly greater: nodes with equal local order are drawn in the
            // order they were added, which would leave the result to chance edits.
            EXPECT_GT(label->getLocalZOrder(), child->getLocalZOrder()) << "a line under the frame shows only past it";
        }
    }
}

TEST_F(GameMapTest, TheMapAreaTakesTheWindowWidthAboveItsMinimum)
{
    map->show();
    EXPECT_EQ(map->getGroundSprite()->getScaleX(), 1.0f) << "nothing to stretch before the first build";
    map->buildMap();
    EXPECT_FLOAT_EQ(map->getMapWidth(), 1111.0f);
    EXPECT_FLOAT_EQ(map->getGroundSprite()->getScaleX() * map->getGroundSprite()->getContentSize().width, 1111.0f);
    // Frame and design size are changed together, so one point stays one pixel. At 1024 points the
    // map area stops at its minimum width of 800, and updateLayout is called by hand to apply the
    // new size.
    director->getRenderView()->setFrameSize(1024.0f, 600.0f);
    director->getRenderView()->setDesignResolutionSize(1024.0f, 600.0f, ax::ResolutionPolicy::NO_BORDER);
    map->updateLayout();
    EXPECT_FLOAT_EQ(map->getMapWidth(), 800.0f);
    const SpriteButton* star = map->getStarButton();
    ASSERT_NE(star, nullptr);
    EXPECT_EQ(star->getPosition(), ax::Vec2(10.0f, 25.0f));
    EXPECT_FLOAT_EQ(map->getCameraButton()->getPositionY(), star->getBoundingBox().getMaxY() + 2.0f);
}

TEST_F(GameMapTest, MarkersFollowTheItemCodeAndThePlayersPerception)
{
    map->buildMap();
    map->show();
    struct Case {
        uint16_t code;
        const char* name;
        int32_t perception;
        bool marked;
    };
    // Code 399 is marked with a name, while 914 with an empty one is not. Code 890 needs
    // perception 2, so 1 fails and 2 passes; 891 shows even at 0. Code 2 gets no marker at any
    // name or skill tried here.
    const Case cases[] = {
        {399, "Home", 15, true},
        {914, "", 15, false},
        {890, nullptr, 1, false},
        {890, nullptr, 2, true},
        {891, nullptr, 0, true},
        {2, nullptr, 15, false},
    };
    int32_t x = 10;
    for (const Case& c : cases) {
        player->setSkill("perception", c.perception);
        ax::ValueMap data;
        // A null name leaves the key out altogether, which is a different case from an empty
        // string.
        if (c.name)
            data["n"] = ax::Value(c.name);
        zone->setMetaBlock(x, 30, config->getItem(c.code), data);
        // A marker's tag is its block index: for x = 10 in a zone 256 wide it is 10 + 256 * 30 =
        // 7690. Moving x on by 5 gives each case a block of its own, so an earlier marker cannot
        // answer for a later case.
        const int32_t index = x + zone->getWidth() * 30;
        EXPECT_EQ(map->getMarkers()->getChildByTag(index) != nullptr, c.marked) << c.code << " " << c.perception;
        x += 5;
    }
}

TEST_F(GameMapTest, MetaBlocksThatChangeWhileClosedGetTheirMarkersOnOpening)
{
    map->buildMap();
    ax::ValueMap named{{"n", ax::Value("Camp")}};
    zone->setMetaBlock(40, 20, config->getItem(399), named);
    zone->setMetaBlock(50, 20, config->getItem(399), named);
    zone->setMetaBlock(50, 20, nullptr, named);
    // Two entries for three changes: block 50 was set and removed but is noted once. No marker
    // node is made until the map opens.
    EXPECT_EQ(map->getPendingMarkers().size(), 2u);
    EXPECT_EQ(map->getMarkers()->getChildrenCount(), 0u);
    map->show();
    EXPECT_NE(map->getMarkers()->getChildByTag(40 + 256 * 20), nullptr);
    EXPECT_EQ(map->getPendingMarkers().size(), 1u) << "a meta block gone meanwhile stays pending";
}

TEST_F(GameMapTest, MarkersMadeWhileClosedStandOnTheirBlocksOnceTheMapIsLaidOut)
{
    zone->setMetaBlock(60, 20, config->getItem(399), {{"n", ax::Value("Camp")}});
    map->buildMap();
    map->show();
    // One visit runs the layout that gives the map area its size; the marker positions below are
    // read after it.
    map->visit(director->getRenderer(), ax::Mat4::IDENTITY, 0);
    // The queued commands belong to the map's nodes, which go before the renderer.
    director->getRenderer()->render();
    const ax::Node* marker = map->getMarkers()->getChildByTag(60 + zone->getWidth() * 20);
    ASSERT_NE(marker, nullptr);
    const float width = float(zone->getWidth());
    const float height = float(zone->getHeight());
    EXPECT_FLOAT_EQ(marker->getPositionX(), 60.0f / width * map->getMapWidth());
    // Zone rows count down from the top while node positions count up from the bottom, hence the
    // subtraction: (128 - 20) / 128 * 332 = 280.125.
    EXPECT_FLOAT_EQ(marker->getPositionY(), (height - 20.0f) / height * 332.0f);
}

TEST_F(GameMapTest, PerceptionZeroHidesTheShadeAndTheRangeButton)
{
    player->setSkill("perception", 0);
    map->buildMap();
    EXPECT_FALSE(map->getFogSprite()->isVisible());
    EXPECT_FALSE(map->getRangeButton()->isVisible());
    // No second buildMap follows, so the map must react to the skill change itself.
    player->setSkill("perception", 3);
    EXPECT_TRUE(map->getRangeButton()->isVisible());
    EXPECT_TRUE(map->getFogSprite()->isVisible());
}

}

}
