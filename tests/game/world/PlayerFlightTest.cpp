/*
 * Checks how worn and equipped items change the player's motion, steam, animation and debris, from
 * jumping and hovering to boosting and stomping. A test places the player in the air or on the
 * floor, puts items into slots through the harness and holds a direction. It then measures either
 * one bare player update, which isolates the impulse, or whole zone frames, in which gravity,
 * contacts and landing take part. Cases in a loop share one player, clock and debris pool, so
 * velocity, steam and time are set again before a measurement. Expected values are spelled out as
 * formulas, so a changed constant shows up as a numeric mismatch.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "2d/sprites/SpriteFrameCache.h"
#include "render/Debris.h"
#include "render/WorldRenderer.h"
#include "support/InventoryHarness.h"
#include "world/EntityAnimatedAvatar.h"
#include "world/GameConfig.h"
#include "world/Player.h"
#include "world/WorldZone.h"
#include "world/definitions/EntityConfig.h"
#include "world/physics/Physical.h"

namespace {

using kelvor::WorldZone;
using kelvor::test::BlockWords;

constexpr int32_t kAccessories = 4;
constexpr int32_t kEquipment = 5;
constexpr uint16_t kCrate = 153;
constexpr uint16_t kWater = 190;
constexpr uint8_t kPositionMessage = 5;
constexpr int32_t kColumn = 11;
// Rows count downwards, so the floor at row 20 lies twelve rows below the air row. Both rows and
// the column fall inside chunk 0, the only chunk that placeAt gives any blocks.
constexpr int32_t kFloorRow = 20;
constexpr int32_t kAirRow = 8;
// Sixty of these frames make one second, which is how the loop counts below turn into durations.
constexpr float kFrame = 1.0f / 60.0f;

// Worn and equipped items that move the player (skill charms, hover, boost and stomp) over a floor of
// crates in row 20, under Chipmunk in the zone's space with gravity 15 blocks per s² and a body of mass 1.
// Single updates of the player without a physics step show its impulses exactly; whole zone frames show
// what follows from them.
class PlayerFlightTest : public kelvor::test::InventoryHarness {
protected:
    // Trails draw debris from the effects sheet: the pool fills once its frames are there.
    void SetUp() override
    {
        InventoryHarness::SetUp();
        for (const char* sheet : {"masks+hd2.plist", "effects+hd2.plist"})
            ax::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(sheet);
        renderer()->enterZone();
        // Trail tests index into the pool, so an empty one has to end the test here; a fatal
        // failure in SetUp keeps the test body from running.
        ASSERT_FALSE(renderer()->getDebrisPool().empty());
    }

    // The player's body at rest at the centre of block (kColumn, row), every chunk of the zone loaded;
    // water of the liquid mod fills the column around it.
    void placeAt(int32_t row, uint8_t waterMod = 0)
    {
        lookAtBlock(kColumn, row);
        // The index runs row by row over 32 columns: 651 is 20 × 32 + 11, which gives x 11 and y
        // 20, the floor block under the player.
        fillChunk(0, [row, waterMod](int32_t i) {
            const int32_t x = i % 32;
            const int32_t y = i / 32;
            if (y == kFloorRow)
                return front(kCrate);
            // Water spans four rows, from two above the body to one below it. For row 8 these are
            // rows 6 to 9, well clear of the floor.
            if (waterMod == 0 || x != kColumn || y < row - 2 || y > row + 1)
                return BlockWords{};
            // The first word packs the liquid code from bit 8 and its mod from bit 16. Mod 2 gives
            // 2 + 190 × 256 + 2 × 65536 = 179714. The casts widen the values before they are
            // shifted.
            return BlockWords{2 | (int64_t(kWater) << 8) | (int64_t(waterMod) << 16), 0, 0};
        });
        // Starts at 1 because chunk 0 was filled above; filling it again here would wipe out the
        // floor.
        for (int32_t chunk = 1; chunk < zone->getChunksAcross() * zone->getChunksDown(); ++chunk)
            fillChunk(chunk);
        player->configure({});
        // Comes last, so that messages caused by the setup are not counted by a test.
        sink.clear();
    }

    void standOnFloor()
    {
        placeAt(kFloorRow - 1);
        // The limit of 90 frames, one and a half seconds, turns a body that never lands into a
        // failed assertion instead of an endless loop.
        for (int i = 0; i < 90 && !player->isGrounded(); ++i) {
            steer(0.0f, 0.0f);
            step();
        }
        ASSERT_TRUE(player->isGrounded()) << "the body lands on the floor";
    }

    // Both helpers use slot 0 of their container. A test that needs several accessories at once
    // calls hold with separate slots.
    void wear(const char* name) { hold(name, 1, kAccessories, 0); }
    void equip(const char* name) { hold(name, 1, kEquipment, 0); }

    // The held direction, as the input manager writes it: points from the body.
    void steer(float dx, float dy)
    {
        // The target is an absolute point, so it has to be set again before each frame; a moving
        // body would otherwise change the direction held.
        player->setMoveTarget(player->getPosition() + ax::Vec2(dx, dy));
        player->setWalking(dx != 0.0f);
    }

    // One whole zone frame.
    void step(float dt = kFrame)
    {
        // The clock moves first, so that the frame already sees the time at its own end.
        advance(dt);
        frame(dt);
    }

    // The velocity change of one player update with the direction held, without a physics step.
    ax::Vec2 impulseOf(float dx, float dy)
    {
        steer(dx, dy);
        // The result is a difference, so a case may start with a velocity of its own. No physics
        // step runs in between, which keeps gravity out of the number.
        const ax::Vec2 before = velocity();
        advance(kFrame);
        player->update(kFrame);
        return velocity() - before;
    }

    ax::Vec2 velocity() const
    {
        const cpVect v = player->getPhysical()->getVelocity();
        return {float(v.x), float(v.y)};
    }

    void setVelocity(const ax::Vec2& v) { player->getPhysical()->setVelocity(cpv(v.x, v.y)); }

    std::string animation() const
    {
        const kelvor::EntityConfig* definition = config->getEntityConfig(0);
        const int32_t index = player->getAvatar()->getCurrentAnimation();
        // A negative index means that no animation is current. It becomes an empty string, since
        // converting it to size_t would index far outside the list.
        return index < 0 ? std::string() : definition->animations[size_t(index)].name;
    }

    kelvor::WorldRenderer* renderer() const { return kelvor::WorldRenderer::getCurrent(); }
};

TEST_F(PlayerFlightTest, AnAgilityBonusStrengthensTheJumpAndTheWalk)
{
    struct Case {
        int32_t agility;
        bool charm;
        float jump;
        float walkForce;
    };
    // The jump values fit 640 + 256 × n / 15 and the walk forces 400 + 260 × n / 15: n = 1 gives
    // 657.07 and 417.33, n = 15 gives 896 and 660. Skills 12 and 14 with the charm end at the same
    // values, so the bonus stops at a ceiling.
    const Case cases[] = {
        {0, false, 9856.0f / 15.0f, 1252.0f / 3.0f},
        {12, true, 896.0f, 660.0f},
        {14, true, 896.0f, 660.0f},
    };
    standOnFloor();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.agility);
        player->setSkill("agility", c.agility);
        hold("accessories/charm-agility", c.charm ? 1 : 0, kAccessories, 0);
        advance(1.0);
        setVelocity(ax::Vec2());
        EXPECT_NEAR(impulseOf(0.0f, 80.0f).y, c.jump, 1e-3f);
        // One update with nothing held separates the jump from the walk, so that the walk is
        // measured from its first moment. For a force of 660 the push is 660 × 0.8 / 60 × 15 =
        // 132.
        impulseOf(0.0f, 0.0f);
        setVelocity(ax::Vec2());
        // The first quarter second of a walk pushes with 80 % of the force, for dt × 15.
        EXPECT_NEAR(impulseOf(80.0f, 0.0f).x, c.walkForce * 0.8f * kFrame * 15.0f, 1e-3f);
    }
}

// Hoverpack: rate 3. Level 1 engineering: steam efficiency 31/30.
TEST_F(PlayerFlightTest, AHoverItemCancelsMostOfGravityAndSpendsSteamOnlyWhileDownIsNotHeld)
{
    struct Case {
        const char* label;
        float dy;
        float startVy;
        float steam;
        float pushVy;
        float steamUsed;
    };
    // Works out to 0.01 / 1.0333, or about 0.0097 units of steam per frame.
    const float cost = 3.0f * 0.2f * kFrame / (31.0f / 30.0f);
    // Gravity takes 1200 / 60 = 20 points per second in a frame. Hovering gives back 95 % of it,
    // 19, and sinking 85 %, 17. A fall at 120 adds damping of 120 / 60 × 3 = 6, for 25 in all.
    // Without steam the lift stays the same and nothing is spent.
    const Case cases[] = {
        {"hovering", 0.0f, 0.0f, 20.0f, 1200.0f * kFrame * 0.95f, cost},
        {"damped", 0.0f, -120.0f, 20.0f, 1200.0f * kFrame * 0.95f + 120.0f * kFrame * 3.0f, cost},
        {"sinking", -80.0f, -120.0f, 20.0f, 1200.0f * kFrame * 0.85f, 0.0f},
        {"without steam", 0.0f, 0.0f, 0.0f, 1200.0f * kFrame * 0.95f, 0.0f},
    };
    placeAt(kAirRow);
    wear("accessories/hoverpack");
    ASSERT_EQ(player->getMoverItem(), item("accessories/hoverpack"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Five seconds between cases keep the timers of one case from reaching into the next.
        advance(5.0);
        player->setSteam(c.steam);
        setVelocity(ax::Vec2(0.0f, c.startVy));
        const ax::Vec2 push = impulseOf(0.0f, c.dy);
        EXPECT_NEAR(push.y, c.pushVy, 1e-3f);
        EXPECT_NEAR(push.x, 0.0f, 1e-4f);
        EXPECT_NEAR(c.steam - player->getSteam(), c.steamUsed, 1e-5f);
        EXPECT_NE(animation(), "flail") << "a hovering player does not flail";
    }
}

TEST_F(PlayerFlightTest, AHoverItemPuffsItsEmitterAboveThePlayerAtARateOfOnePerSecond)
{
    placeAt(kAirRow);
    wear("accessories/hoverpack");
    player->setFacing(1);
    const ax::Vec2 body = player->getPosition();
    // Active debris sits at the front of the pool, so the count before the update is also the
    // index of the next piece to be spawned.
    const int64_t before = renderer()->getActiveDebrisCount();
    // A frame of a whole second always wins the roll of dt.
    steer(0.0f, 0.0f);
    advance(1.0);
    player->update(1.0f);
    ASSERT_EQ(renderer()->getActiveDebrisCount(), before + 1);
    const kelvor::Debris* puff = renderer()->getDebrisPool()[size_t(before)];
    EXPECT_EQ(puff->getPosition(), body + ax::Vec2(-20.0f, 152.0f)) << "behind the player, above its head";
    const cpVect v = puff->getPhysical()->getVelocity();
    EXPECT_FLOAT_EQ(float(v.y), -80.0f);
    // The sideways speed is only bounded, while the downward speed above is exact.
    EXPECT_LE(std::fabs(v.x), 80.0);
}

TEST_F(PlayerFlightTest, AHoveringPlayerSinksSlowlyAndStopsSpendingSteamOnTheGround)
{
    placeAt(kFloorRow - 6);
    wear("accessories/hoverpack");
    const float startY = player->getPosition().y;
    // In this second the remaining 5 % of gravity pulls with 60 points per s² against damping at a
    // rate of 3, so the fall levels off near 60 / 3 = 20 points per second. The bounds of 30 for
    // the speed and 40 for the distance leave room around that.
    for (int i = 0; i < 60; ++i) {
        steer(0.0f, 0.0f);
        step();
    }
    EXPECT_GT(velocity().y, -30.0f) << "about a twentieth of gravity, damped";
    EXPECT_LT(velocity().y, 0.0f);
    EXPECT_GT(player->getPosition().y, startY - 40.0f);
    EXPECT_NEAR(player->getSteam(), 20.0f - 60.0f * 3.0f * 0.2f * kFrame / (31.0f / 30.0f), 1e-3f)
        << "no steam comes back while it is spent";

    // Holding down sinks onto the floor; standing there spends nothing and steam comes back after 0.5 s.
    for (int i = 0; i < 600 && !player->isGrounded(); ++i) {
        steer(0.0f, -80.0f);
        step();
    }
    ASSERT_TRUE(player->isGrounded());
    // Lowering the steam by hand counts as a drop and starts the half second of waiting again.
    player->setSteam(10.0f);
    // 29 frames are 0.483 s, just short of the delay. The 31 frames after them complete one
    // second, of which half refills, hence 10.5.
    for (int i = 0; i < 29; ++i) {
        steer(0.0f, 0.0f);
        step();
    }
    EXPECT_FLOAT_EQ(player->getSteam(), 10.0f);
    for (int i = 0; i < 31; ++i) {
        steer(0.0f, 0.0f);
        step();
    }
    EXPECT_NEAR(player->getSteam(), 10.5f, 0.02f) << "one unit a second once half a second passed";
}

// Jetpack: power 1.5, rate 2, a steam emitter. Boost c = k × 1.5 × 80 × dt = 2k per frame, up 21.5 c.
TEST_F(PlayerFlightTest, ABoostPushesUpByPowerAndEngineeringAndSpendsSteamUnlessAnAfterburnerIsWorn)
{
    struct Case {
        const char* label;
        int32_t engineering;
        bool afterburner;
        float steam;
        float pushVy;
        float steamUsed;
        ax::Color3B flame;
    };
    // The factors are 1.0433 at level 1 and 1.4333 at level 10. The expected pushes are therefore
    // about 44.86 and 61.63, and 56.08 with the afterburner's extra quarter.
    const float k1 = 1.0f + 0.65f / 15.0f;
    const float k10 = 1.0f + 0.65f * 10.0f / 15.0f;
    const ax::Color3B hot(255, 220, 0);
    const ax::Color3B afterburnt(255, 255, 0);
    const Case cases[] = {
        {"level 1", 0, false, 20.0f, 43.0f * k1, 2.0f * kFrame / (31.0f / 30.0f), hot},
        {"level 10 with the charm", 5, false, 20.0f, 43.0f * k10, 2.0f * kFrame / (4.0f / 3.0f), hot},
        {"afterburner", 0, true, 20.0f, 43.0f * k1 * 1.25f, 0.0f, afterburnt},
        {"afterburner without steam", 0, true, 0.0f, 43.0f * k1 * 1.25f, 0.0f, afterburnt},
        {"without steam", 0, false, 0.0f, 0.0f, 0.0f, hot},
    };
    placeAt(kAirRow);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        player->setSkill("engineering", c.engineering);
        // Each item has a slot of its own because they are worn together. A count of 0 takes off
        // what an earlier case put on.
        hold("accessories/jetpack", 1, kAccessories, 0);
        hold("accessories/charm-mining", c.engineering > 0 ? 1 : 0, kAccessories, 1);
        hold("accessories/afterburner", c.afterburner ? 1 : 0, kAccessories, 2);
        ASSERT_EQ(player->getMoverItem(), item("accessories/jetpack"));
        advance(5.0);
        // Steam that just dropped does not come back in this frame.
        player->setSteam(c.steam + 1.0f);
        player->setSteam(c.steam);
        setVelocity(ax::Vec2());
        const int64_t debris = renderer()->getActiveDebrisCount();
        const ax::Vec2 push = impulseOf(0.0f, 80.0f);
        EXPECT_NEAR(push.y, c.pushVy, 1e-3f);
        EXPECT_NEAR(push.x, 0.0f, 1e-4f) << "no side held";
        EXPECT_NEAR(c.steam - player->getSteam(), c.steamUsed, 1e-5f);
        // A case without thrust must leave the pool untouched, and there is no flame whose colour
        // could be checked.
        if (c.pushVy == 0.0f) {
            EXPECT_EQ(renderer()->getActiveDebrisCount(), debris) << "no thrust, no trail";
            continue;
        }
        ASSERT_EQ(renderer()->getActiveDebrisCount(), debris + 2) << "a power above 1.25 adds a flame to the trail";
        // The trail piece is spawned first and takes the index of the old count; the flame follows
        // one place later.
        EXPECT_EQ(renderer()->getDebrisPool()[size_t(debris + 1)]->getColor(), c.flame);
    }
}

TEST_F(PlayerFlightTest, AnExhaustedDebrisPoolSkipsTheTrailButNotTheThrust)
{
    placeAt(kAirRow);
    wear("accessories/jetpack");
    kelvor::Emitter* steam = config->getEmitter("steam");
    // A time of 10 seconds wins the spawn roll each time, so the loop ends only when a spawn finds
    // no free piece. The assertion after it confirms that the pool is full.
    while (renderer()->spawnDebrisWithChance(steam, player->getPosition(), 10.0f)) {
    }
    ASSERT_EQ(renderer()->getActiveDebrisCount(), int64_t(renderer()->getDebrisPool().size()));
    EXPECT_NEAR(impulseOf(0.0f, 80.0f).y, 43.0f * (1.0f + 0.65f / 15.0f), 1e-3f);
}

TEST_F(PlayerFlightTest, AJetpackBoostsHalfASecondAfterAJumpAndStopsWhenSteamRunsOut)
{
    standOnFloor();
    hold("accessories/jetpack", 1, kAccessories, 0);
    steer(0.0f, 80.0f);
    step();
    ASSERT_GT(velocity().y, 600.0f) << "the jump";
    double boostedAfter = -1.0;
    // Steam falling below the full 20 is the sign that the boost has begun. The jump happened in
    // the frame before i = 1, so the bounds below accept a start at frames 30 to 32.
    for (int i = 1; i < 60 && boostedAfter < 0.0; ++i) {
        steer(0.0f, 80.0f);
        step();
        if (player->getSteam() < 20.0f)
            boostedAfter = i * double(kFrame);
    }
    EXPECT_GE(boostedAfter, 0.5);
    EXPECT_LT(boostedAfter, 0.5 + 2.5 * kFrame);
    // Another second of boost gives the animation and the jet intensity time to build up.
    for (int i = 0; i < 60; ++i) {
        steer(0.0f, 80.0f);
        step();
    }
    EXPECT_EQ(animation(), "fly");
    EXPECT_GT(player->getJetIntensity(), 0.5f);
    EXPECT_GT(velocity().y, 0.0f) << "the thrust outweighs gravity";

    // Spent steam starts the cooldown: the thrust ends, and the player falls.
    recordEvents({"steamCooldownDidBegin"});
    // A frame of boost costs about 0.032, so this amount runs out in the second frame and leaves
    // most of the loop to the cooldown. The event must come exactly once, although up stays held.
    player->setSteam(0.05f);
    for (int i = 0; i < 60; ++i) {
        steer(0.0f, 80.0f);
        step();
    }
    EXPECT_EQ(events, std::vector<std::string>{"steamCooldownDidBegin"});
    EXPECT_FALSE(player->canUseSteam()) << "the cooldown still runs";
    EXPECT_LT(velocity().y, 0.0f);
    EXPECT_LT(player->getJetIntensity(), 0.5f);
}

// Water of liquid mod 2 is 4 deep: up swims, or boosts with steam, and the speed cap follows the liquid
// factor, 0.9 swimming and 0.5 boosting, at swim factor 157/150.
TEST_F(PlayerFlightTest, InDeepWaterAJetpackBoostsInsteadOfSwimming)
{
    struct Case {
        const char* label;
        bool jetpack;
        float pushVy;
        float cap;
    };
    const float swim = 157.0f / 150.0f;
    const float k1 = 1.0f + 0.65f / 15.0f;
    // The liquid factor moves the cap from 960 towards 192, the swim factor scales the result, and
    // depth 4 of 6 applies two thirds of the change. Swimming gives about 507.6 and boosting about
    // 721.9.
    const auto capOf = [swim](float factor) {
        return 960.0f + ((960.0f + (192.0f - 960.0f) * factor) * swim - 960.0f) * 4.0f / 6.0f;
    };
    const Case cases[] = {
        {"swimming", false, swim * 80.0f * kFrame * 15.0f, capOf(0.9f)},
        {"boosting", true, 43.0f * k1, capOf(0.5f)},
    };
    placeAt(kAirRow, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        hold("accessories/jetpack", c.jetpack ? 1 : 0, kAccessories, 0);
        advance(5.0);
        player->setSteam(20.0f);
        setVelocity(ax::Vec2());
        EXPECT_NEAR(impulseOf(0.0f, 80.0f).y, c.pushVy, 1e-3f);
        EXPECT_EQ(player->getLiquidDepth(), 4);
        EXPECT_EQ(animation() == "swim-1", !c.jetpack) << animation();
        EXPECT_EQ(player->getSteam() < 20.0f, c.jetpack);
        // 2000 lies far above both caps, so the next update has to cut the speed down. Landing
        // exactly on the cap shows that the limit is applied after the push.
        setVelocity(ax::Vec2(0.0f, 2000.0f));
        impulseOf(0.0f, 80.0f);
        EXPECT_NEAR(velocity().length(), c.cap, 0.01f);
    }
}

// Exolegs: power 1.5, rate 4, attack interval 1 s. Down push dt × 80 × 1.5 × 21.5 × 8 = 344 per frame.
TEST_F(PlayerFlightTest, AStompNeedsExolegsSteamAndDownHeldInTheAir)
{
    struct Case {
        const char* label;
        float dy;
        float steam;
        const char* worn;
        float pushVy;
        float steamUsed;
    };
    // The threshold for holding down lies between 50 and 60 points. A hoverpack takes precedence:
    // down then means sinking with a lift of 17, and no steam is used.
    const Case cases[] = {
        {"stomp", -80.0f, 20.0f, nullptr, -344.0f, 4.0f * kFrame / (31.0f / 30.0f)},
        {"down held 60 points", -60.0f, 20.0f, nullptr, -344.0f, 4.0f * kFrame / (31.0f / 30.0f)},
        {"down held 50 points", -50.0f, 20.0f, nullptr, 0.0f, 0.0f},
        {"hovering instead", -80.0f, 20.0f, "accessories/hoverpack", 1200.0f * kFrame * 0.85f, 0.0f},
        {"without steam", -80.0f, 0.0f, nullptr, 0.0f, 0.0f},
    };
    placeAt(kAirRow);
    equip("equipment/exolegs");
    ASSERT_EQ(player->getStompItem(), item("equipment/exolegs"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The worn field serves only as a yes or no; the name of the item is fixed here.
        hold("accessories/hoverpack", c.worn ? 1 : 0, kAccessories, 0);
        advance(5.0);
        player->setSteam(c.steam);
        setVelocity(ax::Vec2());
        const ax::Vec2 push = impulseOf(0.0f, c.dy);
        EXPECT_NEAR(push.y, c.pushVy, 1e-3f);
        EXPECT_NEAR(c.steam - player->getSteam(), c.steamUsed, 1e-5f);
        EXPECT_EQ(animation() == "stomp-1", c.pushVy < 0.0f) << animation();
    }
}

TEST_F(PlayerFlightTest, AStompingPlayerFallsPastTheSpeedCapAndLandsWithAnExplosion)
{
    placeAt(kAirRow);
    equip("equipment/exolegs");
    player->setSteam(20.0f);
    // Ten pushes of 344 would add up to 3440. The cap of 960 × 1.55 = 1488 already holds from the
    // fifth one, at 1720.
    for (int i = 0; i < 10; ++i)
        impulseOf(0.0f, -80.0f);
    EXPECT_NEAR(velocity().length(), 960.0f * 1.55f, 0.01f) << "the cap grows by the power plus 0.05";

    // The fall starts from rest again, so the landing does not depend on the speed built up above.
    setVelocity(ax::Vec2());
    ASSERT_FLOAT_EQ(renderer()->getShakeTimeLeft(), 0.0f);
    for (int i = 0; i < 120 && !player->isGrounded(); ++i) {
        steer(0.0f, -80.0f);
        step();
    }
    ASSERT_TRUE(player->isGrounded());
    // A "bomb-stomp" of count trunc(1.5 × 2) = 3 at the avatar shakes the world 0.2 s per count.
    EXPECT_NEAR(renderer()->getShakeTimeLeft(), 0.6f, 0.03f);
    const auto reports = sink.withId(kPositionMessage);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().arguments.at(7).asInt(), config->getEntityConfig(0)->getAnimationIndex("stomp-1"))
        << "others see the stomp in the position report";
}

TEST(PlayerStomp, TheBlastCountIsTwiceThePowerWholeAndBounded)
{
    struct Case {
        float power;
        int64_t count;
    };
    // 0.2 doubles to 0.4 and truncates to 0. Twice 1e19 exceeds a 64-bit integer, and converting
    // such a float is undefined in C++, so the bound has to apply before the conversion. NaN fails
    // ordered comparisons and still has to give 0.
    for (const Case& c : {Case{1.5f, 3}, Case{0.2f, 0}, Case{50.0f, 100}, Case{1e19f, 100}, Case{-4.0f, 0},
             Case{std::numeric_limits<float>::infinity(), 100}, Case{std::numeric_limits<float>::quiet_NaN(), 0}})
        EXPECT_EQ(kelvor::Player::stompBlastCount(c.power), c.count) << c.power;
}

TEST_F(PlayerFlightTest, AStompLandsWithAnExplosionOnlyOutOfDeepLiquid)
{
    struct Case {
        uint8_t waterMod;
        float shake;
    };
    // Liquid mod 1 is 2 deep, below the 3 that muffles the landing.
    for (const Case& c : {Case{2, 0.0f}, Case{1, 0.6f}}) {
        SCOPED_TRACE(int(c.waterMod));
        advance(5.0);
        placeAt(kAirRow, c.waterMod);
        equip("equipment/exolegs");
        ASSERT_LT(impulseOf(0.0f, -80.0f).y, 0.0f) << "stomping";
        EXPECT_EQ(player->getLiquidDepth(), c.waterMod * 2);
        // Calls the landing directly while the stomp is active, so neither the fall nor the
        // physics of the water influences the result.
        player->standOnBlock(zone->getBlock(kColumn, kFloorRow, false));
        EXPECT_NEAR(renderer()->getShakeTimeLeft(), c.shake, 0.01f);
        player->reset();
    }
}

TEST_F(PlayerFlightTest, TheNextStompWaitsForTheAttackIntervalFromTheLastLanding)
{
    placeAt(kAirRow);
    equip("equipment/exolegs");
    for (int i = 0; i < 120 && !player->isGrounded(); ++i) {
        steer(0.0f, -80.0f);
        step();
    }
    ASSERT_TRUE(player->isGrounded());
    // Lifted back into the air, the contacts end in the next step.
    player->setPosition(WorldZone::blockToPoint(kColumn, kAirRow));
    setVelocity(ax::Vec2());
    steer(0.0f, 0.0f);
    step();
    ASSERT_FALSE(player->isGrounded());
    player->setSteam(20.0f);
    // The step above let gravity act for a frame, so the velocity is cleared once more before
    // measuring.
    setVelocity(ax::Vec2());
    // Steam is full, down is held and the player is in the air, so the interval is the one
    // condition that can hold the stomp back.
    EXPECT_NEAR(impulseOf(0.0f, -80.0f).y, 0.0f, 1e-3f) << "within a second of the landing";
    advance(1.0);
    EXPECT_NEAR(impulseOf(0.0f, -80.0f).y, -344.0f, 1e-3f);
}

}
