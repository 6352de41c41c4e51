/*
 * Checks how base skill levels and worn items combine into effective levels, and how those levels
 * set the player's derived factors. Wearing goes through the inventory: wear first takes off every
 * listed item, then places the wanted ones, and the getters are read afterwards. One player serves
 * a whole test, so each table row sets its base levels and its complete outfit anew. Other tests
 * change a slot, the stamina or an item's configuration and expect levels, health and events to
 * follow.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/InventoryHarness.h"
#include "support/LogCapture.h"
#include "world/InventoryItem.h"
#include "world/Player.h"
#include "world/definitions/Item.h"

namespace {

// Container numbers as hold takes them. kNone with a count of 0 and slot -1 takes an item off.
constexpr int32_t kNone = 0;
constexpr int32_t kAccessories = 4;
constexpr int32_t kEquipment = 5;

// Every fixture item that changes skills or derived factors when worn.
const char* const kWearables[] = {"accessories/charm-agility", "accessories/charm-mining", "accessories/afterburner",
    "accessories/extension-arm", "accessories/steam-tank", "accessories/leaky-tank", "equipment/mining-helmet"};

class PlayerSkillsTest : public kelvor::test::InventoryHarness {
protected:
    // Takes off everything worn, then wears the accessories in slots 0, 1, … and the equipment likewise.
    void wear(const std::vector<const char*>& worn, const std::vector<const char*>& equipped = {})
    {
        // An item worn by a test but absent from kWearables would stay on and add its bonus to the
        // next case.
        for (const char* name : kWearables)
            hold(name, 0, kNone, -1);
        // The place in the list becomes the slot number, so a list fixes the order too, and
        // accessories past the last usable slot would not count.
        for (size_t i = 0; i < worn.size(); ++i)
            hold(worn[i], 1, kAccessories, int64_t(i));
        for (size_t i = 0; i < equipped.size(); ++i)
            hold(equipped[i], 1, kEquipment, int64_t(i));
    }

    // Stamina is left alone. Without any, six accessory slots are usable, which is enough for the
    // five accessories of the largest outfit below.
    void setSkills(int32_t agility, int32_t engineering, int32_t mining, int32_t building, int32_t perception)
    {
        player->setSkill("agility", agility);
        player->setSkill("engineering", engineering);
        player->setSkill("mining", mining);
        player->setSkill("building", building);
        player->setSkill("perception", perception);
    }
};

TEST_F(PlayerSkillsTest, TheEffectiveLevelAddsTheBestAccessoryBonusAndTheBestEquipmentBonus)
{
    struct Case {
        const char* skill;
        int32_t base;
        std::vector<const char*> worn;
        std::vector<const char*> equipped;
        int32_t level;
    };
    // Mining 2 plus the charm's 4 is 6, and the helmet's 2 makes 8; 14 plus 4 stops at 15. Base 0
    // reads as 1 with nothing worn, yet agility 0 plus 3 is 3 and not 4, so the lower bound
    // applies to the sum and not to the base.
    const Case cases[] = {
        {"mining", 2, {}, {}, 2},
        {"mining", 2, {"accessories/charm-mining"}, {}, 6},
        {"mining", 2, {"accessories/charm-agility", "accessories/charm-mining"}, {}, 6},
        {"mining", 2, {"accessories/charm-mining", "accessories/charm-agility"}, {}, 6},
        {"mining", 2, {"accessories/charm-mining"}, {"equipment/mining-helmet"}, 8},
        {"mining", 2, {}, {"equipment/mining-helmet"}, 4},
        {"mining", 14, {"accessories/charm-mining"}, {}, 15},
        {"mining", 15, {"accessories/charm-mining"}, {"equipment/mining-helmet"}, 15},
        {"mining", 0, {}, {}, 1},
        {"agility", 0, {"accessories/charm-agility"}, {}, 3},
        {"perception", 1, {"accessories/charm-mining"}, {"equipment/mining-helmet"}, 4},
        {"mining", 2, {"accessories/steam-tank", "accessories/afterburner"}, {}, 2},
    };
    // The two charms appear in both slot orders with the same result, so the order of wearing must
    // not matter.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.skill << " " << c.base << " with " << c.worn.size() << " worn, "
                                        << c.equipped.size() << " equipped");
        player->setSkill(c.skill, c.base);
        wear(c.worn, c.equipped);
        EXPECT_EQ(player->getSkill(c.skill), c.level);
        EXPECT_EQ(player->getBaseSkill(c.skill), c.base) << "bonuses never reach the base level";
    }
}

TEST_F(PlayerSkillsTest, ABaseLevelOutsideZeroToFifteenIsStoredAtTheNearestBoundWithAWarning)
{
    // The levels feed unclamped factors (walk force, jump, swim): a server's level beyond the scale is
    // kept at its bound instead of as sent.
    ax::test::LogCapture capture;
    struct Case {
        int32_t sent;
        int32_t kept;
    } cases[] = {{15, 15}, {16, 15}, {2000000000, 15}, {-3, 0}};
    for (const Case& c : cases) {
        player->setSkill("agility", c.sent);
        EXPECT_EQ(player->getBaseSkill("agility"), c.kept) << c.sent;
    }
    EXPECT_TRUE(capture.contains("Skill agility level 16 kept as 15"));
    // 15 is sent first and lies within the scale, so it must pass without a warning.
    EXPECT_FALSE(capture.contains("level 15 kept"));
}

TEST_F(PlayerSkillsTest, OnlyAccessoriesInUsableSlotsCountAndTakingOneOffDropsItsBonus)
{
    // Stamina 0 counts as level 1, and five plus one leaves slots 0 to 5 usable.
    player->setSkill("stamina", 0);
    player->setSkill("mining", 3);
    wear({});
    hold("accessories/charm-mining", 1, kAccessories, 6);
    EXPECT_EQ(player->getSkill("mining"), 3) << "slot 6 lies beyond the six usable slots";
    // Recording starts after the charm is in place, so the list holds only what the change of
    // stamina posts.
    recordEvents({"playerSkillDidChange"});
    player->setSkill("stamina", 2);
    EXPECT_EQ(player->getSkill("mining"), 7) << "more stamina opens a seventh slot";
    EXPECT_EQ(events, std::vector<std::string>{"playerSkillDidChange"});
    // This closes slot 6 again while the charm still lies in it: the bonus goes although no item
    // moved.
    player->setSkill("stamina", 0);
    EXPECT_EQ(player->getSkill("mining"), 3);
    hold("accessories/charm-mining", 1, kAccessories, 5);
    EXPECT_EQ(player->getSkill("mining"), 7);
    hold("accessories/charm-mining", 0, kAccessories, 5);
    EXPECT_EQ(player->getSkill("mining"), 3) << "the cached level goes with the accessory";
    hold("accessories/charm-mining", 1, kAccessories, 0);
    // The new base has to replace the cached level, or the old 3 + 4 = 7 would still be read.
    player->setSkill("mining", 9);
    EXPECT_EQ(player->getSkill("mining"), 13) << "a new base level counts the bonus again";
}

TEST_F(PlayerSkillsTest, DerivedFactorsFollowTheEffectiveLevels)
{
    struct Case {
        const char* label;
        int32_t agility, engineering, mining, building, perception;
        std::vector<const char*> worn;
        std::vector<const char*> equipped;
        float walkForce, jumpImpulse, swimFactor, climbSpeed, boostFactor, steamEfficiency, steamCooldown;
        float miningSpeed, placingRange, zoomOut, maxSteam;
        bool terrainMap, teleporters, rangeView;
    };
    // Levels: agility 12 + 3 = 15, engineering 5 + 5 = 10, mining 2 + 4 + 2 = 8, building 3 + 6 = 9,
    // perception 4 + 3 = 7.
    const std::vector<const char*> everything = {"accessories/charm-agility", "accessories/charm-mining",
        "accessories/afterburner", "accessories/extension-arm", "accessories/steam-tank"};
    // The expected values follow straight lines in the effective level. Walk force is 400 + 260 ×
    // level / 15: 417.33 at level 1 and 660 at level 15. Steam cooldown is 4 - 0.3 × level but at
    // least 1: 3.7 at level 1, 1.3 at level 9, and 1 at levels 10 and 15.
    const Case cases[] = {
        {"untrained", 0, 0, 0, 0, 0, {}, {}, 1252.0f / 3.0f, 9856.0f / 15.0f, 157.0f / 150.0f, 1520.0f / 3.0f,
            1.0f + 0.65f / 15.0f, 31.0f / 30.0f, 3.7f, 1.05f, 68.0f / 15.0f, -3.0f / 11.0f, 20.0f, false, false,
            false},
        {"equipped", 12, 5, 2, 3, 4, everything, {"equipment/mining-helmet"}, 660.0f, 896.0f, 1.7f, 880.0f,
            (1.0f + 0.65f * 10.0f / 15.0f) * 1.25f, 4.0f / 3.0f, 1.0f, 1.4f, 17.6f, 3.0f / 11.0f, 30.0f, true, true,
            true},
        {"mastered", 15, 15, 15, 15, 15, {"accessories/leaky-tank"}, {}, 660.0f, 896.0f, 1.7f, 880.0f, 1.65f, 1.5f,
            1.0f, 1.75f, 12.0f, 1.0f, 20.0f, true, true, true},
        {"two tanks", 1, 9, 1, 1, 2, {"accessories/leaky-tank", "accessories/steam-tank"}, {}, 1252.0f / 3.0f,
            9856.0f / 15.0f, 157.0f / 150.0f, 1520.0f / 3.0f, 1.39f, 1.3f, 1.3f, 1.05f, 68.0f / 15.0f, -2.0f / 11.0f,
            30.0f, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // All five levels are written for each row, since the levels of the row before would
        // otherwise carry over.
        setSkills(c.agility, c.engineering, c.mining, c.building, c.perception);
        wear(c.worn, c.equipped);
        EXPECT_NEAR(player->getWalkForce(), c.walkForce, 1e-3f);
        EXPECT_NEAR(player->getJumpImpulse(), c.jumpImpulse, 1e-3f);
        EXPECT_NEAR(player->getSwimFactor(), c.swimFactor, 1e-5f);
        EXPECT_NEAR(player->getClimbSpeed(), c.climbSpeed, 1e-3f);
        // In the equipped row engineering 10 gives 1 + 0.65 × 10 / 15 = 1.4333, and the outfit
        // multiplies that by 1.25 to about 1.7917.
        EXPECT_NEAR(player->getBoostFactor(), c.boostFactor, 1e-5f);
        EXPECT_NEAR(player->getSteamEfficiency(), c.steamEfficiency, 1e-5f);
        EXPECT_NEAR(player->getSteamCooldown(), c.steamCooldown, 1e-5f);
        EXPECT_NEAR(player->getMiningSpeed(), c.miningSpeed, 1e-5f);
        // Building 9 gives 4 + 8 × 9 / 15 = 8.8 blocks, which the outfit doubles to 17.6.
        EXPECT_NEAR(player->getPlacingRange(), c.placingRange, 1e-4f);
        // The values fit (perception - 4) / 11, so levels below 4 are expected to be negative:
        // level 1 gives -3/11 and level 7 gives 3/11.
        EXPECT_NEAR(player->getZoomOutFactor(), c.zoomOut, 1e-5f);
        // The steam tank adds 10 to the basic 20. The leaky tank adds nothing, worn alone or
        // beside the other.
        EXPECT_FLOAT_EQ(player->getMaxSteam(), c.maxSteam);
        EXPECT_EQ(player->canSeeTerrainMap(), c.terrainMap);
        EXPECT_EQ(player->canSeeTeleporters(), c.teleporters);
        EXPECT_EQ(player->canUseRangeView(), c.rangeView);
    }
}

TEST_F(PlayerSkillsTest, BonusesFromTheServerOutsideTheirRangeAreKeptInIt)
{
    kelvor::Item* charm = item("accessories/charm-mining");
    // 4294967297 is 2^32 + 1. Cut to 32 bits it would be a bonus of 1 and give level 3, so a level
    // of 15 shows that the whole number was limited.
    charm->config["bonus"] = ax::Value(
        ax::ValueMap{{"mining", ax::Value(int64_t(4294967297))}, {"agility", ax::Value(-3)}});
    item("accessories/steam-tank")->config["bonus"] = ax::Value(INFINITY);
    player->setSkill("mining", 2);
    player->setSkill("agility", 2);
    // The items are worn only after their configuration has changed, so the levels are worked out
    // from the new bonuses.
    wear({"accessories/charm-mining", "accessories/steam-tank"});
    EXPECT_EQ(player->getSkill("mining"), 15) << "a bonus past 32 bits is not cut to its low bits";
    EXPECT_EQ(player->getSkill("agility"), 2) << "a negative bonus adds nothing";
    EXPECT_FLOAT_EQ(player->getMaxSteam(), 20.0f) << "an endless tank adds nothing";
}

TEST_F(PlayerSkillsTest, AStaminaBonusRaisesMaximumHealthButNotTheAccessorySlots)
{
    // With the charm's 4 the effective level is 9 and the maximum 5 + 8 × 0.5 = 9. Without it
    // level 5 gives 5 + 4 × 0.5 = 7.
    player->setSkill("stamina", 5);
    wear({"accessories/charm-agility"});
    EXPECT_EQ(player->getSkill("stamina"), 9);
    EXPECT_FLOAT_EQ(player->getMaxHealth(), 9.0f);
    EXPECT_EQ(player->getAccessorySlotCount(), 10) << "five plus the base level";
    player->setHealth(9.0f);
    // Health is raised before recording starts, so the one event expected is the clamping when the
    // charm comes off.
    recordEvents({"healthDidChange"});
    wear({});
    EXPECT_FLOAT_EQ(player->getMaxHealth(), 7.0f);
    EXPECT_FLOAT_EQ(player->getHealth(), 7.0f) << "taking the charm off clamps health to the new maximum";
    EXPECT_EQ(events, std::vector<std::string>{"healthDidChange"});
}

}
