/*
 * Checks that the sky is built repeatably from a zone's seed and that it answers to biome, storm
 * and time of day. The tests rebuild the sky, then step its sprites or colours by hand and read
 * the resulting nodes, flash and gradient. To change the seed or biome they leave the zone,
 * configure it, enter it again and rebuild, in that order. Whole skies are compared as lists of
 * text lines, one for each node.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "2d/LayerGradient.h"
#include "2d/sprites/SpriteBatchNode.h"
#include "2d/sprites/SpriteFrameCache.h"
#include "platform/FileUtils.h"
#include "render/ParallaxSprite.h"
#include "render/SkyRenderer.h"
#include "support/RecordingDevice.h"
#include "support/ZoneHarness.h"
#include "world/WorldZone.h"

namespace kelvor::test {
namespace {

// The sky of the harness zone, with the placeholder effect and temperate background sheets, whose
// variants have two pieces each.
class SkyRendererTest : public ZoneHarness {
protected:
    // The recording device is in place before the harness starts, and the sheets are loaded before
    // the sky is created. The tests never add the sky to a parent, so the extra retain keeps it
    // alive until TearDown.
    void SetUp() override
    {
        device = std::make_unique<ax::test::RecordingDeviceScope>();
        ZoneHarness::SetUp();
        ax::FileUtils::getInstance()->addSearchPath(KELVOR_ASSET_DIR, false);
        ax::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("effects+hd2.plist");
        ax::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("biome-temperate-background+hd2.plist");
        sky = SkyRenderer::create(zone);
        ASSERT_NE(sky, nullptr);
        sky->retain();
        sky->setContentSize(ax::Size(kWindowWidth, kWindowHeight));
    }

    // Undoes SetUp from the sky outwards, with the device going last. The frame cache is shared by
    // the whole process, so destroying it keeps these sheets out of later tests.
    void TearDown() override
    {
        sky->release();
        ZoneHarness::TearDown();
        ax::SpriteFrameCache::destroyInstance();
        device.reset();
    }

    // The first slot is the time of day and the fifth the storm, in ten-thousandths: 10000 reads
    // back as a precipitation of 1.0 and 500 as 0.05. A time of 5000 gives full daylight, and 0 is
    // midnight.
    void weather(int storm, int timeOfDay = 5000)
    {
        ax::ValueMap status;
        status["w"] = ax::Value(ax::ValueVector{ax::Value(timeOfDay), ax::Value(0), ax::Value(0), ax::Value(0),
            ax::Value(storm), ax::Value(0)});
        zone->updateStatus(status);
        fillVisibleChunks();
        frame();
        frame();
    }

    // Every piece of scenery, with its place, turn and depth, in drawing order.
    static std::vector<std::string> describe(const SkyRenderer* renderer)
    {
        std::vector<std::string> lines;
        std::function<void(const ax::Node*, int)> walk = [&](const ax::Node* node, int depth) {
            for (const ax::Node* child : node->getChildren()) {
                // A parallax sprite is described by its base position and scale factor; other
                // nodes have just their plain position and scale.
                const auto* parallax = dynamic_cast<const ParallaxSprite*>(child);
                const ax::Vec2 base = parallax ? parallax->getBasePosition() : child->getPosition();
                lines.push_back(fmt::format("{} z{} ({:.3f}, {:.3f}) r{:.3f} s{:.3f} o{} n{}", depth, child->getLocalZOrder(),
                    base.x, base.y, child->getRotation(), parallax ? parallax->getScaleFactor() : child->getScale(),
                    child->getOpacity(), child->getChildrenCount()));
                // A child's line comes before those of its own children. With the depth and child
                // count in each line, the flat list still tells apart trees of different shape.
                walk(child, depth + 1);
            }
        };
        walk(renderer, 0);
        return lines;
    }

    std::unique_ptr<ax::test::RecordingDeviceScope> device;
    SkyRenderer* sky = nullptr;
};

TEST_F(SkyRendererTest, TheGeneratorIsXoshiro128StarStarSeededBySplitmix64)
{
    // splitmix64(0) starts 0xe220a8397b1dcdaf, so the state is 7b1dcdaf e220a839 ...
    sky->seed(0);
    // From the second state word: 0xe220a839 times 5 is 0x6aa3491d in 32 bits, rotated left by 7
    // it is 0x51a48eb5, and times 9 that gives 0xdec9045d.
    EXPECT_EQ(sky->nextRandom(), 0xdec9045du);
    EXPECT_EQ(sky->nextRandom(), 0x9a089d75u);
    // This seed needs 33 bits, so cutting it to 32 would give another sequence.
    sky->seed(0x0123abcd99);
    const uint32_t expected[] = {0x42ad0950u, 0x3ae5a6b5u, 0x953148ecu, 0xdedba46bu};
    for (uint32_t value : expected)
        EXPECT_EQ(sky->nextRandom(), value);
    sky->seed(42);
    const uint32_t picks[] = {1, 2, 0, 1, 1, 1, 2, 1};
    for (uint32_t pick : picks)
        EXPECT_EQ(sky->nextInt(3), pick);
    // A bound of zero has no valid pick, and the answer is 0 instead of a division by zero.
    EXPECT_EQ(sky->nextInt(0), 0u);
    EXPECT_EQ(SkyRenderer::create(nullptr), nullptr);
    for (int i = 0; i < 1000; ++i) {
        const float value = sky->nextFloat();
        ASSERT_GE(value, 0.0f);
        ASSERT_LT(value, 1.0f);
        ASSERT_LT(sky->nextInt(5), 5u);
    }
}

TEST_F(SkyRendererTest, TwoVisitsToOneZoneBuildTheSameSky)
{
    sky->rebuild();
    const std::vector<std::string> first = describe(sky);
    ASSERT_NE(sky->getMountainsBatch(), nullptr);
    ASSERT_NE(sky->getHillsBatch(), nullptr);
    EXPECT_EQ(sky->getMountainsBatch()->getChildrenCount(), size_t(SkyRenderer::kMountains));
    EXPECT_EQ(sky->getHillsBatch()->getChildrenCount(), 2u);
    EXPECT_EQ(sky->getNearBatch()->getChildrenCount(), size_t(SkyRenderer::kNearClouds));
    EXPECT_EQ(sky->getFarBatch()->getChildrenCount(), size_t(SkyRenderer::kFarClouds));
    // Every cloud has its 8 to 32 puffs.
    for (const ax::Node* cloud : sky->getNearBatch()->getChildren()) {
        EXPECT_GE(cloud->getChildrenCount(), 8u);
        EXPECT_LE(cloud->getChildrenCount(), 32u);
    }

    // Whatever the process's own generator did in between.
    for (int i = 0; i < 10; ++i)
        sky->nextRandom();
    // The ten draws above moved the sky's own generator on, so the equal lists below need rebuild
    // to seed it afresh. Clearing drops the mountain batch altogether but keeps the near cloud
    // batch, emptied.
    sky->clear();
    EXPECT_EQ(sky->getMountainsBatch(), nullptr);
    EXPECT_EQ(sky->getNearBatch()->getChildrenCount(), 0u);
    sky->rebuild();
    EXPECT_EQ(describe(sky), first);

    // Another zone seed gives another sky.
    zone->leave();
    ax::ValueMap section = zoneSection(256, 128, 32, 32);
    section["seed"] = ax::Value(int64_t(987654321));
    ASSERT_TRUE(zone->configure(section));
    zone->enter();
    sky->rebuild();
    EXPECT_NE(describe(sky), first);
}

TEST_F(SkyRendererTest, MountainsNeverShowTheLastOfTheirVariants)
{
    sky->rebuild();
    ASSERT_EQ(sky->getMountainVariants().size(), 4u);
    // The variants have two pieces each, so a mountain of one variant has two children and one of
    // two variants has four. The first frame of the last variant stands for the whole of it.
    const ax::SpriteFrame* fourth = sky->getMountainVariants()[3].front();
    for (const ax::Node* mountain : sky->getMountainsBatch()->getChildren()) {
        // Variant 0 is always laid first; a second variant is one of the next two.
        ASSERT_TRUE(mountain->getChildrenCount() == 2u || mountain->getChildrenCount() == 4u);
        for (const ax::Node* piece : mountain->getChildren())
            EXPECT_NE(static_cast<const ax::Sprite*>(piece)->getSpriteFrame(), fourth);
    }
}

TEST_F(SkyRendererTest, ABiomeWithoutBackgroundFramesWarnsAndKeepsItsClouds)
{
    zone->leave();
    ax::ValueMap section = zoneSection(256, 128, 32, 32);
    section["biome"] = ax::Value("arctic");
    ASSERT_TRUE(zone->configure(section));
    zone->enter();
    sky->rebuild();
    // The arctic sheet is not loaded in this test: its variants have no frames.
    EXPECT_TRUE(capture.contains("[SkyRenderer] No frames for background/arctic-mountain-a"));
    // Clouds and day colours do not depend on the biome's sheet, so both are there although the
    // mountains found no frames.
    EXPECT_EQ(sky->getNearBatch()->getChildrenCount(), size_t(SkyRenderer::kNearClouds));
    EXPECT_EQ(sky->getDayColors()[0], ax::Color3B(0xc8, 0xe0, 0xf0));
    EXPECT_EQ(sky->getDayColors()[1], ax::Color3B(0xd8, 0xe8, 0xf8));
}

TEST_F(SkyRendererTest, LightningComesOnlyWithStormsAndFlashesAtFullStormBetweenPointEightAndOne)
{
    sky->rebuild();
    // The first status after a configuration is taken at once: full storm.
    weather(10000);
    ASSERT_FLOAT_EQ(zone->getPrecipitation(), 1.0f);
    // Each strike queues its thunder as an action of the sky.
    size_t strikes = 0;
    for (int i = 0; i < 600 && strikes < 3; ++i) {
        sky->updateSprites(0.1f);
        // An unchanged count means no strike in this step. The flash is checked in the same step
        // as its strike, before a later step can alter it.
        if (sky->getNumberOfRunningActions() == strikes)
            continue;
        strikes = sky->getNumberOfRunningActions();
        EXPECT_GE(sky->getLightningFlash(), 0.8f);
        EXPECT_LE(sky->getLightningFlash(), 1.0f);
    }
    // About one every 3.3 s at full storm: a minute of play sees several.
    EXPECT_GE(strikes, 1u);

    zone->leave();
    // Configuring again lets the weak storm below be taken at once instead of following on from
    // the full one.
    ASSERT_TRUE(zone->configure(zoneSection(256, 128, 32, 32)));
    zone->enter();
    sky->rebuild();
    weather(500);
    ASSERT_FLOAT_EQ(zone->getPrecipitation(), 0.05f);
    // Thunder queued by the full storm may still be on the sky, so the count is compared with this
    // value and not with zero.
    const uint64_t queued = sky->getNumberOfRunningActions();
    for (int i = 0; i < 600; ++i) {
        sky->updateSprites(0.1f);
        ASSERT_FLOAT_EQ(sky->getLightningFlash(), 0.0f);
    }
    EXPECT_EQ(sky->getNumberOfRunningActions(), queued);
}

TEST_F(SkyRendererTest, NoonShowsTheDayColoursAndLightningWhitensTheTop)
{
    sky->rebuild();
    weather(0, 5000);
    ASSERT_FLOAT_EQ(zone->getDaylight(), 1.0f);
    sky->updateColors(0.0f);
    EXPECT_EQ(sky->getGradient()->getStartColor(), ax::Color3B(0x87, 0xce, 0xeb));
    sky->setLightningFlash(1.0f);
    sky->updateColors(0.0f);
    EXPECT_EQ(sky->getGradient()->getStartColor(), ax::Color3B::WHITE);
    // Midnight: the night colour.
    weather(0, 0);
    // The flash set for the noon check has to be cleared, or it would whiten the night colour too.
    sky->setLightningFlash(0.0f);
    sky->updateColors(0.0f);
    EXPECT_EQ(sky->getGradient()->getStartColor(), ax::Color3B(0x10, 0x18, 0x30));
}

}
}
