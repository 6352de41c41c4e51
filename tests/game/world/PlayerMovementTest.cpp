/*
 * Drives a player through small block scenes and checks speed, animation, position and position
 * reports frame by frame. A helper fills chunk 0, configures the player, lets the body settle and
 * clears the message sink, so that a test sees its own traffic alone. From there a test repeats
 * hold and step: hold writes the wanted direction from the current position, step moves the clock
 * and then runs a frame. Checks of a single rule call update or afterPhysicsStep directly, which
 * keeps gravity and contacts out of the number. Loops that rebuild the scene call reset between
 * runs.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "render/WorldRenderer.h"
#include "support/ZoneHarness.h"
#include "world/Entity.h"
#include "world/EntityAnimatedAvatar.h"
#include "world/GameConfig.h"
#include "world/Player.h"
#include "world/WorldZone.h"
#include "world/definitions/EntityConfig.h"
#include "world/physics/Physical.h"

namespace {

using kelvor::WorldZone;
using kelvor::test::BlockWords;

constexpr uint16_t kCrate = 153;
constexpr uint16_t kLadder = 151;
constexpr uint16_t kWater = 190;
constexpr uint8_t kPositionMessage = 5;
// Blocks are 80 points wide, so column 11 spans x from 880 to 960 and has its centre at 920.
constexpr int32_t kColumn = 11;
constexpr int32_t kFloorRow = 20;

// The player on a floor of crates in row 20 of the harness zone, under Chipmunk in the zone's space.
class PlayerMovementTest : public kelvor::test::ZoneHarness {
protected:
    // Cells of column 11 above the floor may hold a ladder in water of the given liquid mod.
    void standOnFloor(bool ladder = false, uint8_t waterMod = 0)
    {
        lookAtBlock(kColumn, kFloorRow - 1);
        // The callback gets a running cell index in a chunk 32 cells wide: 651 is x = 11, y = 20,
        // since 20 × 32 + 11 = 651.
        fillChunk(0, [this, ladder, waterMod](int32_t i) {
            const int32_t x = i % 32;
            const int32_t y = i / 32;
            // Tested before the column, so the floor runs unbroken through column 11 and no ladder
            // or water cell replaces it.
            if (y == kFloorRow)
                return floor;
            // Row 16 is the first filled row of the column, which leaves four cells, rows 16 to
            // 19, above the floor.
            if (x != kColumn || y < kFloorRow - 4)
                return BlockWords{};
            BlockWords cell = ladder ? front(kLadder) : BlockWords{2, 0, 0};
            // Only the first word is rewritten; what front() put in the other two stays. The
            // liquid code starts at bit 8 and its mod at bit 16, so mod 2 gives 2 + 190 × 256 + 2
            // × 65536 = 179714.
            if (waterMod > 0)
                cell.first = 2 | (int64_t(kWater) << 8) | (int64_t(waterMod) << 16);
            return cell;
        });
        fillVisibleChunks();
        // This builds the avatar and its body, so it comes after the cells the body is to land on.
        player->configure({});
        // The wait ends as soon as ground is reported, with 90 frames, or 1.5 s, as the limit. The
        // zero offset is written in each frame so that no earlier direction keeps acting.
        for (int i = 0; i < 90 && !player->isGrounded(); ++i) {
            hold(0.0f, 0.0f);
            step();
        }
        ASSERT_TRUE(player->isGrounded()) << "the body lands on the floor";
        // Half a second more lets the landing die down, so that tests start from rest.
        for (int i = 0; i < 30; ++i) {
            hold(0.0f, 0.0f);
            step();
        }
        sink.clear();
    }

    // A pond three columns wide and five rows deep left of a crate wall in column 12, the player on its floor
    // against the wall.
    void standInPondByWall()
    {
        lookAtBlock(kColumn, kFloorRow - 1);
        fillChunk(0, [](int32_t i) {
            const int32_t x = i % 32;
            const int32_t y = i / 32;
            // The wall reaches up to row 13, two rows above the top of the water, so a player
            // rising through the pond still has crate beside it at the surface.
            if (y == kFloorRow || (x == kColumn + 1 && y > kFloorRow - 8))
                return front(kCrate);
            // With column 11 and floor row 20 this leaves columns 9 to 11 and rows 15 to 19 for
            // the water below.
            if (x < kColumn - 2 || x > kColumn || y < kFloorRow - 5 || y > kFloorRow)
                return BlockWords{};
            return BlockWords{2 | (int64_t(kWater) << 8) | (int64_t(5) << 16), 0, 0};
        });
        fillVisibleChunks();
        player->configure({});
        // A reset puts base skills back to 0, so the level is given again for each run.
        player->setSkill("agility", 3);
        // Two seconds of holding right bring the body up against column 12.
        for (int i = 0; i < 120; ++i) {
            hold(80.0f, 0.0f);
            step();
        }
        // The depth reads as twice the liquid mod: 5 in the cells, 10 here.
        ASSERT_EQ(player->getLiquidDepth(), 10);
        ASSERT_GT(player->getPosition().x, float(kColumn + 1) * 80.0f - 40.0f) << "against the wall";
        // Physics time left over from the last frame is dropped, so that runs at different frame
        // rates start from the same point.
        WorldZone::setPhysicsAccumulator(0.0);
        sink.clear();
    }

    // The clock moves before the frame runs, so timers read during the frame already see the new
    // time.
    void step(float dt = 1.0f / 60.0f)
    {
        advance(dt);
        frame(dt);
    }

    // The held direction, as the input manager writes it: 80 points from the body.
    void hold(float dx, float dy)
    {
        // The target is a point in the world, not a direction. It has to be written again for each
        // frame, or the offset would shrink as the body comes nearer.
        player->setMoveTarget(player->getPosition() + ax::Vec2(dx, dy));
        player->setWalking(dx != 0.0f);
        // An empty or purely vertical hold leaves the facing as it was.
        if (dx != 0.0f)
            player->setFacing(dx < 0.0f ? -1 : 1);
    }

    std::string animation() const
    {
        // The avatar's animation number indexes the list of entity definition 0. A negative number
        // gives an empty name instead of a lookup.
        const kelvor::EntityConfig* definition = config->getEntityConfig(0);
        const int32_t index = player->getAvatar()->getCurrentAnimation();
        return index < 0 ? std::string() : definition->animations[size_t(index)].name;
    }

    // The cells of row 20.
    BlockWords floor = front(kCrate);

    float velocityX() const { return float(player->getPhysical()->getVelocity().x); }
    float velocityY() const { return float(player->getPhysical()->getVelocity().y); }
};

TEST_F(PlayerMovementTest, WalkingFromRestShowsWalkThenRunAfterAQuarterSecond)
{
    standOnFloor();
    EXPECT_EQ(animation(), "idle-1");
    float seconds = 0.0f;
    bool ran = false;
    for (int i = 0; i < 60; ++i) {
        hold(80.0f, 0.0f);
        step();
        seconds += 1.0f / 60.0f;
        // The margin keeps rounding in the summed time from deciding the boundary. Walk is
        // required up to frame 14, at 0.233 s; frame 15, at 0.25 s, may already show run.
        if (seconds < 0.25f - 1e-4f) {
            EXPECT_EQ(animation(), "walk") << seconds;
        }
        ran = ran || animation() == "run";
    }
    EXPECT_TRUE(ran);
    EXPECT_EQ(animation(), "run");
    // 320 points/s is four blocks a second.
    EXPECT_GE(velocityX(), 320.0f);

    // Letting go stops the body within a few frames.
    for (int i = 0; i < 20; ++i) {
        hold(0.0f, 0.0f);
        step();
    }
    EXPECT_LT(std::fabs(velocityX()), 1.0f);
    EXPECT_EQ(animation(), "idle-1");
}

TEST_F(PlayerMovementTest, AJumpNeedsTheUpDirectionAboveFortyPoints)
{
    standOnFloor();
    hold(0.0f, 30.0f);
    step();
    EXPECT_LT(velocityY(), 50.0f) << "30 points up is no jump";
    EXPECT_TRUE(player->isGrounded());

    int jumps = 0;
    float previous = velocityY();
    // Eighteen frames of 1/60 s make up the 0.3 s, with the up direction held throughout, so a
    // second jump within that time would be counted.
    for (int i = 0; i < 18; ++i) {
        hold(0.0f, 80.0f);
        step();
        // Gravity only lowers the upward speed, so a gain of over 300 points/s from one frame to
        // the next marks a jump.
        if (velocityY() - previous > 300.0f)
            ++jumps;
        previous = velocityY();
        if (i == 0) {
            EXPECT_EQ(animation(), "fly");
            EXPECT_GT(velocityY(), 600.0f) << "the jump impulse, less one frame of gravity";
        }
    }
    EXPECT_EQ(jumps, 1) << "at most one jump per 0.3 s";
    EXPECT_FALSE(player->isGrounded());
    hold(0.0f, 0.0f);
    step();
    EXPECT_EQ(animation(), "falling-1");
}

TEST_F(PlayerMovementTest, UpSwimsInDeepWaterAndClimbsALadderInShallowWater)
{
    struct Case {
        uint8_t waterMod;
        const char* shown;
    } cases[] = {{2, "swim-1"}, {1, "climb"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        standOnFloor(true, c.waterMod);
        for (int i = 0; i < 3; ++i) {
            hold(0.0f, 80.0f);
            step();
        }
        // Mod 2 gives depth 4 and swimming; mod 1 gives depth 2, where the ladder in the same
        // cells decides.
        EXPECT_EQ(player->getLiquidDepth(), c.waterMod * 2);
        EXPECT_EQ(animation(), c.shown);
        EXPECT_GT(velocityY(), 0.0f);
        player->reset();
    }
}

// Each frame's pushes land before its physics steps, so a slow frame gains a little more: paths agree within
// what that makes of a second and a half.
TEST_F(PlayerMovementTest, SwimmingUpAgainstAWallRisesAlikeAtEveryFrameRate)
{
    const int rates[] = {240, 60, 25, 15};
    std::vector<float> rises;
    for (int fps : rates) {
        SCOPED_TRACE(fps);
        standInPondByWall();
        const float start = player->getPosition().y;
        // Whole frames only: 240 fps runs 360 of them, 25 fps runs 37, which is 1.48 s. The
        // tolerance of 48 points takes in that difference as well.
        for (int i = 0; i < fps * 3 / 2; ++i) {
            hold(80.0f, 80.0f);
            step(1.0f / float(fps));
        }
        rises.push_back(player->getPosition().y - start);
        EXPECT_EQ(player->getGroundContacts(), 0) << "the wall is no ground";
        player->reset();
    }
    // The 240 fps run is the reference for the others. Asking for a real rise first keeps bodies
    // that never moved from passing as alike.
    EXPECT_GT(rises[0], 160.0f) << "two blocks up";
    for (size_t i = 1; i < rises.size(); ++i)
        EXPECT_NEAR(rises[i], rises[0], 0.6f * 80.0f) << rates[i] << " fps";
}

TEST_F(PlayerMovementTest, WalkingAndStoppingTakeTheSamePathAtEveryFrameRate)
{
    const int rates[] = {240, 60, 25, 15};
    std::vector<float> walked;
    for (int fps : rates) {
        standOnFloor();
        const float start = player->getPosition().x;
        // A second of right held, then half a second let go.
        for (int i = 0; i < fps * 3 / 2; ++i) {
            // At 15 fps the loop has 22 frames: 15 with right held and 7 let go.
            hold(i < fps ? 80.0f : 0.0f, 0.0f);
            step(1.0f / float(fps));
        }
        walked.push_back(player->getPosition().x - start);
        player->reset();
    }
    EXPECT_GT(walked[0], 4.0f * 80.0f);
    for (size_t i = 1; i < walked.size(); ++i)
        EXPECT_NEAR(walked[i], walked[0], 0.25f * 80.0f) << rates[i] << " fps";
}

TEST_F(PlayerMovementTest, TouchingAnObstacleSlowsTheBodyByItsAmountForTheFrame)
{
    // The crab's kind hinders by 0.5; the loop runs once on its own, without a physics step.
    kelvor::Entity* crab = kelvor::Entity::createForCode(10, "", {});
    ASSERT_NE(crab, nullptr);
    // The ratio expected at the end rests on this value, so a changed definition fails here and
    // not there.
    ASSERT_FLOAT_EQ(crab->getConfig()->obstacle, 0.5f);
    float speeds[2] = {};
    // The first pass touches nothing and gives the speed that easing alone leaves. The second
    // differs only in the touch, so the ratio between them is the obstacle's doing.
    for (int touched = 0; touched < 2; ++touched) {
        standOnFloor();
        hold(0.0f, 0.0f);
        player->getPhysical()->setVelocity(cpv(300, 0));
        if (touched)
            player->touchEntity(crab);
        player->update(1.0f / 60.0f);
        speeds[touched] = velocityX();
        player->reset();
    }
    // Half of almost nothing is also almost nothing, so the ratio means something only while a
    // clear speed remains.
    ASSERT_GT(speeds[0], 100.0f) << "standing still only eases the speed off";
    EXPECT_NEAR(speeds[1], speeds[0] * 0.5f, 0.01f);
}

TEST_F(PlayerMovementTest, AConveyorUnderfootPushesByItsPowerAndBackwardsWhenItsModIsSet)
{
    // The conveyor's power 2: 2 × 80 × 20 points/s each second, for a frame of 1/60 s.
    constexpr uint16_t kConveyor = 154;
    // In numbers 3200 / 60, about 53.33 points/s gained in one frame.
    constexpr float kPush = 2.0f * 80.0f * 20.0f / 60.0f;
    struct Case {
        uint16_t code;
        uint8_t mod;
        bool airborne;
        float push;
    } cases[] = {
        {kConveyor, 0, false, kPush},
        {kConveyor, 1, false, -kPush},
        {kConveyor, 0, true, 0.0f},
        {kCrate, 0, false, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.code << " mod " << int(c.mod) << (c.airborne ? " airborne" : ""));
        floor = front(c.code, c.mod);
        standOnFloor();
        // With no contacts counted the player passes for airborne, although the body still rests
        // on the conveyor.
        if (c.airborne)
            player->setGroundContacts(0);
        hold(0.0f, 0.0f);
        // Starting from zero, the velocity after one update is the push itself.
        player->getPhysical()->setVelocity(cpvzero);
        player->update(1.0f / 60.0f);
        EXPECT_NEAR(velocityX(), c.push, 1e-3f);
        EXPECT_NEAR(velocityY(), 0.0f, 1e-3f);

        // A second on it carries the player along by more than a block, held back by the easing off of the
        // speed while nothing is held.
        const float start = player->getPosition().x;
        for (int i = 0; i < 60; ++i) {
            hold(0.0f, 0.0f);
            step();
        }
        const float moved = player->getPosition().x - start;
        if (c.push == 0.0f) {
            EXPECT_NEAR(moved, 0.0f, 1.0f);
        } else {
            // Multiplying by the sign lets one bound serve both directions. Unopposed, 3200
            // points/s² would carry the body 1600 points in a second, so staying under 160 shows
            // the easing at work.
            EXPECT_GT(moved * (c.push > 0.0f ? 1.0f : -1.0f), 80.0f);
            EXPECT_LT(std::fabs(moved), 2.0f * 80.0f);
        }
        player->reset();
    }
}

TEST_F(PlayerMovementTest, UpNearlyStraightAboveStopsTheSidewaysSpeedAndEasesOntoTheColumn)
{
    standOnFloor();
    const float y = player->getPosition().y;
    // Still inside column 11, but 30 points left of its centre. One update should cover 30 × 3 /
    // 60 = 1.5 points and end at 891.5.
    player->getPhysical()->setPosition(cpv(890, y));
    player->getPhysical()->setVelocity(cpv(100, 0));
    hold(0.0f, 80.0f);
    // No physics step runs here, so the change in position comes from update and not from the 100
    // points/s.
    player->update(1.0f / 60.0f);
    EXPECT_EQ(velocityX(), 0.0f);
    EXPECT_NEAR(player->getPosition().x, 890.0f + (920.0f - 890.0f) * 3.0f / 60.0f, 0.01f)
        << "towards the centre of column 11 by three times the frame time";
}

TEST_F(PlayerMovementTest, AfterEachStepALedgeAheadAtBodyHeightStopsTheSidewaysSpeed)
{
    lookAtBlock(kColumn, kFloorRow - 1);
    fillChunk(0, [](int32_t i) {
        const int32_t x = i % 32;
        const int32_t y = i / 32;
        return y == kFloorRow || (x == kColumn + 1 && y == kFloorRow - 1) ? front(kCrate) : BlockWords{};
    });
    fillVisibleChunks();
    player->configure({});
    for (int i = 0; i < 90; ++i) {
        hold(0.0f, 0.0f);
        step();
    }
    // 32 points ahead of x = 950 lies in column 12, whose crate stands beside the body; behind it, air.
    struct Case {
        float vx;
        float kept;
    } cases[] = {{200.0f, 0.0f}, {-200.0f, -200.0f}};
    for (const Case& c : cases) {
        // Both values are set again for each case. Looking 32 points ahead reaches x = 982 when
        // moving right, in column 12, and x = 918 when moving left, still in column 11.
        player->getPhysical()->setPosition(cpv(950, -float(kFloorRow) * 80.0f));
        player->getPhysical()->setVelocity(cpv(c.vx, 50));
        // Called without a step before it, so gravity takes nothing from the upward 50.
        player->afterPhysicsStep();
        EXPECT_EQ(velocityX(), c.kept) << c.vx;
        EXPECT_EQ(velocityY(), 50.0f) << "the upward speed stays";
    }
}

TEST_F(PlayerMovementTest, PositionReportsComeEveryFifthOfASecondWithTheirElementTypes)
{
    standOnFloor();
    player->setPhysicsEnabled(false);
    player->getPhysical()->setVelocity(cpvzero);
    player->setPosition(ax::Vec2(920.0f, -1560.0f));
    // A position that is not a number is refused; the check for x = 920 further down shows that
    // the one before it stays.
    player->setPosition(ax::Vec2(NAN, 0.0f));
    player->setFacing(-1);
    player->setAimPoint(ax::Vec2(100.0f, -200.0f));
    sink.clear();
    // Fifty frames of 0.02 s make one second. Counted from the first report the others follow at
    // 0.2, 0.4, 0.6 and 0.8 s, and a sixth would fall just outside.
    for (int i = 0; i < 50; ++i) {
        // The target is set without hold, which would turn the player to the right and lose the
        // facing of -1 that the report has to carry.
        player->setMoveTarget(player->getPosition() + ax::Vec2(80.0f, 80.0f));
        step(0.02f);
    }
    const auto reports = sink.withId(kPositionMessage);
    ASSERT_EQ(reports.size(), 5u) << "one at once, then every 0.2 s";
    EXPECT_EQ(animation(), "falling-1") << "free movement";
    EXPECT_NEAR(player->getPosition().x, 920.0f, 0.01f) << "no force moves a kinematic body";
    EXPECT_NEAR(player->getPosition().y, -1560.0f, 0.01f);

    const ax::ValueVector& last = reports.back().arguments;
    ASSERT_EQ(last.size(), 8u);
    // Positions are in hundredths of a block: 920 / 80 × 100 = 1150, and 1560 / 80 = 19.5, less
    // one block, gives 1850. The aim point has no such shift: 100 and 200 points become 125 and
    // 250.
    const float expected[] = {1150.0f, 1850.0f, 0.0f, 0.0f, -1.0f, 125.0f, 250.0f};
    for (size_t i = 0; i < 8; ++i) {
        // The facing and the animation index travel as integers. The type is checked on its own
        // because asFloat would convert an integer without complaint.
        const bool integer = i == 4 || i == 7;
        EXPECT_EQ(last[i].getType(), integer ? ax::Value::Type::INTEGER : ax::Value::Type::FLOAT) << i;
        if (i < 7) {
            EXPECT_NEAR(last[i].asFloat(), expected[i], 0.01f) << i;
        }
    }
    EXPECT_EQ(last[7].asInt(), config->getEntityConfig(0)->getAnimationIndex("falling-1"));
}

TEST_F(PlayerMovementTest, TheAvatarEasesOntoItsBodyAndSnapsFromAfar)
{
    standOnFloor();
    const ax::Vec2 body = player->getPosition();
    EXPECT_NEAR(player->getAvatar()->getPositionY(), body.y + 7.68f, 0.5f);
    // Half a block to the side counts as near: one frame must close part of the gap, but not all
    // of it.
    player->getAvatar()->setPosition(body + ax::Vec2(40.0f, 7.68f));
    step();
    EXPECT_GT(player->getAvatar()->getPositionX(), body.x + 1.0f) << "eases when near";
    EXPECT_LT(player->getAvatar()->getPositionX(), body.x + 40.0f);
    // Five blocks away counts as far, and a single frame closes the whole gap.
    player->getAvatar()->setPosition(body + ax::Vec2(400.0f, 0.0f));
    step();
    EXPECT_NEAR(player->getAvatar()->getPositionX(), player->getPosition().x, 0.01f) << "snaps when far";
}

}
