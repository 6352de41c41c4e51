/*
 * Triggers the short-lived effects of WorldRenderer and reads their traces: debris in the pool,
 * start times of sounds, shake and flash values, and nodes added to the label, flash and effect
 * layers. Each test starts with the view on block (100, 60) and a fixed random seed. Time then
 * moves in explicit steps, through the renderer's update, the light map, the action runner or the
 * harness clock, depending on what drives the effect.
 */
#include <gtest/gtest.h>

#include <string>

#include "2d/sprites/Sprite.h"
#include "2d/sprites/SpriteBatchNode.h"
#include "base/Random.h"
#include "gui/MultiLabel.h"
#include "render/Debris.h"
#include "render/Lightmapper.h"
#include "render/WorldRenderer.h"
#include "base/AudioManager.h"
#include "support/DrawnZoneHarness.h"
#include "world/BaseBlock.h"
#include "world/GameConfig.h"
#include "world/Player.h"
#include "world/WorldZone.h"

namespace kelvor::test {
namespace {

constexpr uint16_t kEarth = 3;
constexpr uint16_t kBackBrick = 10;
constexpr int32_t kCentreX = 100;
constexpr int32_t kCentreY = 60;

class WorldEffectsTest : public DrawnZoneHarness {
protected:
    WorldEffectsTest() : DrawnZoneHarness(KELVOR_ASSET_DIR) {}

    void SetUp() override
    {
        DrawnZoneHarness::SetUp();
        lookAtBlock(kCentreX, kCentreY);
        // A step of zero length brings the view up to date with the new camera position without
        // ageing anything.
        renderer()->update(0.0f);
        // Launch chances and spreads draw on random numbers; a fixed seed makes each run repeat
        // the same ones.
        ax::srand(7);
    }

    Emitter* emitter(const char* name) const { return config->getEmitter(name); }
    ax::Vec2 centre() const { return WorldZone::blockToPoint(kCentreX, kCentreY); }
    // Zero stands for a sound that has not started since the audio manager was created.
    static double started(const char* sound) { return AudioManager::getInstance()->getLastStart(sound); }
};

TEST_F(WorldEffectsTest, EmitterChanceDecidesBothTheLaunchAndItsSoundAndTheFullPoolDropsLaunches)
{
    ASSERT_EQ(renderer()->getDebrisPool().size(), size_t(WorldRenderer::kDebrisPoolSize));
    Emitter* dust = emitter("dust");
    ASSERT_NE(dust, nullptr);
    // With a chance of 0 no attempt may succeed; fifty of them would expose a comparison that lets
    // a rare draw through.
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(renderer()->spawnDebrisWithChance(dust, centre(), 0.0f), nullptr);
    EXPECT_EQ(renderer()->getActiveDebrisCount(), 0);
    EXPECT_EQ(started("dig-1"), 0.0) << "a launch that did not happen makes no sound";

    Debris* launched = renderer()->spawnDebrisWithChance(dust, centre(), 1.0f);
    ASSERT_NE(launched, nullptr);
    EXPECT_TRUE(launched->isActive());
    EXPECT_GT(started("dig-1"), 0.0);
    // Spread by the emitter's position range of 4 × 6 blocks around the point.
    EXPECT_LE(std::abs(launched->getPosition().x - centre().x), 2 * 80.0f);
    // The position range is a full width and height, so half of it lies on either side: 2 blocks
    // or 160 points across, 3 blocks or 240 points up and down.
    EXPECT_LE(std::abs(launched->getPosition().y - centre().y), 3 * 80.0f);

    Emitter* cloud = emitter("explosion cloud small");
    // Fills what is left of the pool. The launch after that must return null and leave the count
    // alone, not reuse a debris still in flight.
    while (renderer()->getActiveDebrisCount() < WorldRenderer::kDebrisPoolSize)
        ASSERT_NE(renderer()->spawnDebris(cloud, centre()), nullptr);
    EXPECT_EQ(renderer()->spawnDebris(cloud, centre()), nullptr);
    EXPECT_EQ(renderer()->getActiveDebrisCount(), WorldRenderer::kDebrisPoolSize);
}

TEST_F(WorldEffectsTest, ReturnedDebrisSwapWithTheLastActiveOneAndLeavingTheZoneReturnsAll)
{
    Emitter* cloud = emitter("explosion cloud small");
    for (int i = 0; i < 5; ++i)
        renderer()->spawnDebris(cloud, centre());
    // A reference, so the reads below see the pool's order change. The active debris fill the
    // slots from 0 up to the active count, with the free ones behind them.
    const auto& pool = renderer()->getDebrisPool();
    Debris* second = pool[1];
    Debris* last = pool[4];
    // With slots 0 to 4 active, returning slot 1 moves the debris of slot 4 into the gap and puts
    // the returned one in slot 4. The count of 4 then again covers just the active ones, and both
    // stored indices must follow the swap.
    second->deactivate();
    EXPECT_EQ(renderer()->getActiveDebrisCount(), 4);
    EXPECT_EQ(pool[1], last);
    EXPECT_EQ(last->getPoolIndex(), 1);
    EXPECT_EQ(pool[4], second);
    EXPECT_EQ(second->getPoolIndex(), 4);
    // Slot 3 is now the last active one, so this return swaps it with itself and must leave it in
    // place.
    Debris* tail = pool[3];
    tail->deactivate();
    EXPECT_EQ(renderer()->getActiveDebrisCount(), 3);
    EXPECT_EQ(pool[3], tail);

    // Gives leaveZone a running earthquake to stop besides the three debris still active.
    renderer()->playEffect("earthquake", 4, centre());
    renderer()->leaveZone();
    EXPECT_EQ(renderer()->getActiveDebrisCount(), 0);
    EXPECT_EQ(renderer()->getEarthquakeTimeLeft(), 0.0f);
    // A stale index would make a later return swap the wrong slots, so the whole pool is checked,
    // free debris included.
    for (size_t i = 0; i < pool.size(); ++i)
        ASSERT_EQ(pool[i]->getPoolIndex(), int64_t(i));
}

TEST_F(WorldEffectsTest, BombsSoundShakeAndShowByDistanceAndName)
{
    struct Case {
        const char* name;
        int64_t count;
        float blocksAway;
        const char* sound;
        bool sprite;
        // lerp(0.2 n, 0, blocks away / 20) × the rule's factor; the stomp's is clamp(0.2 n + 0.4, 0, 1).
        float shake;
    } cases[] = {
        {"bomb", 6, 10, "ExplosionPop", true, 0.6f},
        {"bomb", 5, 10, "ExplosionPip", true, 0.5f},
        {"bomb", 6, 30, "ExplosionDistant", false, 0.0f},
        {"bomb", 6, 100, nullptr, false, 0.0f},
        {"bomb-stomp", 3, 2, "ExplosionPip", false, 0.54f},
        {"bomb-fire", 4, 2, "ExplosionIncendiary", false, 0.504f},
    };
    // Traced for "bomb-fire" with count 4 at 2 blocks: 0.8 × (1 − 2/20) = 0.72, times its factor
    // 0.7 gives 0.504. The stomp with count 3 gives 0.6 × 0.9 = 0.54, as its factor clamps to 1.
    // Beyond 20 blocks the shake is 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.blocksAway));
        // Start times live in the audio manager, so it is discarded before each case; otherwise a
        // sound of an earlier case would still count as started.
        AudioManager::destroyInstance();
        renderer()->leaveZone();
        // Counted after leaving the zone and before the effect, so that the difference comes from
        // this case alone.
        const size_t sprites = renderer()->getEffectBatch()->getChildrenCount();
        const ax::Vec2 point = player->getPosition() + ax::Vec2(c.blocksAway * 80.0f, 0.0f);
        renderer()->playEffect(c.name, c.count, point);
        // Of the four sounds just the named one may have started. A null name means none of them,
        // and the && keeps that null from reaching std::string.
        for (const char* sound : {"ExplosionPop", "ExplosionPip", "ExplosionDistant", "ExplosionIncendiary"})
            EXPECT_EQ(started(sound) > 0.0, c.sound && std::string(sound) == c.sound) << sound;
        // Only "boom" frames exist among the placeholders.
        EXPECT_EQ(renderer()->getEffectBatch()->getChildrenCount() > sprites, c.sprite);
        EXPECT_NEAR(renderer()->getShakeTimeLeft(), c.shake, 1e-5f);
    }
}

TEST_F(WorldEffectsTest, AnExplosionLightsTheLightMapByItsNearnessAndTheFlashFadesToNothing)
{
    Lightmapper* light = renderer()->getLightmapper();
    ASSERT_NE(light, nullptr);
    drawBlocks(kCentreX, kCentreY, 1, 1, [](int32_t) { return front(kEarth); });
    light->computeLight(0.0f);
    // The fourth byte of a texel is its darkness: high where no light falls, lower under a flash.
    const uint8_t unlit = light->getTexel(kCentreX, kCentreY)[3];
    ASSERT_GT(unlit, 100);

    struct Case {
        const char* name;
        float blocksAway;
        // lerp(1, 0, blocks away / 20) for a blast with frames; none for the stomp, which has none.
        float flash;
    } cases[] = {
        {"bomb", 0, 1.0f},
        {"bomb-fire", 5, 0.75f},
        {"bomb", 10, 0.5f},
        {"bomb-stomp", 2, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.blocksAway));
        // Clears the flash of the case before; without it the stomp, which sets none, would show
        // the 0.5 left by the bomb at 10 blocks.
        light->setFlash(0.0f);
        const ax::Vec2 point = player->getPosition() + ax::Vec2(c.blocksAway * 80.0f, 0.0f);
        renderer()->playEffect(c.name, 4, point);
        EXPECT_FLOAT_EQ(light->getFlash(), c.flash);
    }

    renderer()->playEffect("bomb", 4, centre());
    light->computeLight(0.0f);
    EXPECT_LT(light->getTexel(kCentreX, kCentreY)[3], unlit / 4) << "the flash lifts the darkness";
    // Two seconds in steps of a sixtieth. The flash has to land on exactly zero, since the texel
    // must return to its first value and not just near it.
    for (int frame = 0; frame < 120; ++frame)
        light->computeLight(1.0f / 60);
    EXPECT_EQ(light->getFlash(), 0.0f);
    EXPECT_EQ(light->getTexel(kCentreX, kCentreY)[3], unlit);
}

TEST_F(WorldEffectsTest, EarthquakeAtThePlayerFadesWithItsTimeLeft)
{
    renderer()->playEffect("earthquake", 8, player->getPosition());
    EXPECT_FLOAT_EQ(renderer()->getEarthquakeTimeLeft(), 8.0f);
    // Higher than any volume can be, so the first comparison with the previous second holds.
    float previousVolume = 2.0f;
    for (int second = 0; second < 9; ++second) {
        renderer()->update(1.0f);
        const float volume = AudioManager::getInstance()->getAmbienceLayers().at("earthquake").volume;
        // f = time left / 8 before the step, g = 1 at the origin: volume min(5 f, 1), amplitude 9.6 f.
        const float f = std::clamp((8.0f - float(second)) / 8.0f, 0.0f, 1.0f);
        EXPECT_FLOAT_EQ(volume, std::min(5 * f, 1.0f)) << "second " << second;
        EXPECT_LE(volume, previousVolume);
        previousVolume = volume;
        // The amplitude spans both directions, so the offset stays within half of it: 4.8 points
        // at full strength.
        EXPECT_LE(std::abs(renderer()->getShakeOffset().x), 9.6f * f / 2 + 1e-4f);
    }
    EXPECT_EQ(renderer()->getShakeOffset(), ax::Vec2());
}

TEST_F(WorldEffectsTest, ShortFloatingTextRisesTwentyFivePointsAndIsGoneAfterOneAndAHalfSeconds)
{
    MultiLabel* label = renderer()->showFloatingText("+1 Earth", centre(), ax::Color3B(255, 229, 30), true);
    ASSERT_NE(label, nullptr);
    // The label removes itself from its layer when its actions end; this reference keeps it
    // readable for the checks after that.
    label->retain();
    EXPECT_EQ(label->getParent(), renderer()->getLabelLayer());
    EXPECT_EQ(label->getOpacity(), 222);
    EXPECT_FLOAT_EQ(label->getScale(), 0.8f);
    // Half of the one and a half seconds, so half of the 25 points at a steady speed, and still
    // before the fade that begins at 1 second.
    runActions(0.75f);
    EXPECT_NEAR(label->getPosition().y - centre().y, 12.5f, 0.5f);
    EXPECT_EQ(label->getOpacity(), 222) << "the fade takes the last half second";
    // Brings the total to 1.55 s, just past the end.
    runActions(0.8f);
    EXPECT_EQ(label->getParent(), nullptr);
    EXPECT_NEAR(label->getPosition().y - centre().y, 25.0f, 1e-3f);
    label->release();
}

TEST_F(WorldEffectsTest, MiningFragmentsComeOnlyFromFragmentableAtlasesAtMostOncePerInterval)
{
    // Earth's front sprite lies in "front-0+hd2.png"; the back brick in "back+hd2.png".
    drawBlocks(kCentreX + 1, kCentreY, 1, 1, [](int32_t) { return BlockWords{2, kBackBrick, kEarth}; });
    BaseBlock* block = zone->getBlock(kCentreX + 1, kCentreY, false);
    ASSERT_NE(block->getSpriteForLayer(BlockLayer::Front), nullptr);
    ASSERT_NE(block->getSpriteForLayer(BlockLayer::Back), nullptr);
    // This call has no interval to wait for, so the zero count comes from the front sprite's atlas
    // alone.
    renderer()->spawnBlockFragments(block, BlockLayer::Front, false, 4);
    EXPECT_EQ(renderer()->getActiveDebrisCount(), 0);

    renderer()->spawnMiningFragments(block, BlockLayer::Back, false);
    const int64_t burst = renderer()->getActiveDebrisCount();
    EXPECT_GE(burst, 2);
    EXPECT_LE(burst, 4);
    // Half of the wait: a second call this soon must add nothing. The next advance brings the
    // total to 0.1 s, when a new burst is allowed.
    advance(0.05);
    renderer()->spawnMiningFragments(block, BlockLayer::Back, false);
    EXPECT_EQ(renderer()->getActiveDebrisCount(), burst);
    advance(0.05);
    renderer()->spawnMiningFragments(block, BlockLayer::Back, false);
    EXPECT_GT(renderer()->getActiveDebrisCount(), burst);
}

TEST_F(WorldEffectsTest, MiningFlashCopiesTheSpriteThreeTimesForAQuarterSecond)
{
    // The block has a back but no front, and the flash is made from the sprite drawn for that back
    // layer.
    drawBlocks(kCentreX, kCentreY, 1, 1, [](int32_t) { return BlockWords{2, kBackBrick, 0}; });
    auto* sprite = dynamic_cast<ax::Sprite*>(zone->getBlock(kCentreX, kCentreY, false)->getSpriteForLayer(BlockLayer::Back));
    ASSERT_NE(sprite, nullptr);
    renderer()->showMiningFlash(sprite);
    ax::Node* flashes = renderer()->getFlashLayer();
    ASSERT_EQ(flashes->getChildrenCount(), 3u);
    for (ax::Node* flash : flashes->getChildren()) {
        EXPECT_EQ(flash->getLocalZOrder(), 20);
        EXPECT_EQ(flash->getPosition(), sprite->getPosition());
        EXPECT_EQ(static_cast<ax::Sprite*>(flash)->getTextureRect().size, sprite->getTextureRect().size);
    }
    // Slightly longer than the quarter second, after which the copies must have removed themselves
    // from the layer.
    runActions(0.3f);
    EXPECT_EQ(flashes->getChildrenCount(), 0u);
}

}
}
