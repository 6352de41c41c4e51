/*
 * Checks what happens when the player uses, places, consumes or mines with the item in hand, and
 * how far the player's reach extends. A test lays out front blocks by their offset from the
 * player's cell, holds items in successive hotbar slots and acts on a point or block. The outcome
 * is read from the zone, from the item's quantity, from alert texts caught by a listener and from
 * the messages sent. Waiting times are checked by moving the harness clock, which the avatar
 * shares with the player.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/Director.h"
#include "base/events/EventCustom.h"
#include "base/events/EventDispatcher.h"
#include "base/events/EventListenerCustom.h"
#include "base/AudioManager.h"
#include "support/DrawnZoneHarness.h"
#include "world/BaseBlock.h"
#include "world/Entity.h"
#include "world/EntityAnimatedAvatar.h"
#include "world/GameConfig.h"
#include "world/InventoryItem.h"
#include "world/Player.h"
#include "world/WorldZone.h"

namespace kelvor::test {
namespace {

constexpr int32_t kX = 100;
constexpr int32_t kY = 60;
constexpr uint16_t kEarth = 3;
constexpr uint16_t kRock = 13;
constexpr uint16_t kCopper = 11;
constexpr uint16_t kBrick = 131;
constexpr uint16_t kPlate = 171;

// The player stands in cell (100, 60) of a drawn zone, facing right, with a few items in the hotbar.
class PlayerItemUseTest : public DrawnZoneHarness {
protected:
    PlayerItemUseTest() : DrawnZoneHarness(KELVOR_ASSET_DIR) {}

    void SetUp() override
    {
        DrawnZoneHarness::SetUp();
        // The avatar's swings run on the player's clock, as they do in play: the wall clock would stand
        // anywhere against the fake one.
        Entity::setClock(&clock);
        lookAtBlock(kX, kY);
        // The listener captures this fixture, so it has to be gone before the fixture is
        // destroyed.
        alerts = director->getEventDispatcher()->addCustomEventListener("alert", [this](ax::EventCustom* event) {
            alertTexts.push_back(static_cast<ax::Value*>(event->getUserData())->asString());
        });
    }

    void TearDown() override
    {
        // Runs before the base class tears down, while the director and its dispatcher can still
        // be used.
        director->getEventDispatcher()->removeEventListener(alerts);
        // The clock belongs to this fixture, and a pointer kept beyond it would dangle.
        Entity::setClock(nullptr);
        DrawnZoneHarness::TearDown();
    }

    Item* item(const char* name) const { return config->getItemByName(name); }
    // Fronts by offset from the player's cell, on an empty chunk around it.
    void layOut(const std::vector<std::pair<std::pair<int32_t, int32_t>, uint16_t>>& fronts)
    {
        // The area is 17 × 17 cells with the player in the middle: index 8 × 17 + 8 = 144 is
        // offset (0, 0), and 145 is the cell to its right.
        drawBlocks(kX - 8, kY - 8, 17, 17, [&](int32_t i) {
            const int32_t dx = i % 17 - 8;
            const int32_t dy = i / 17 - 8;
            for (const auto& [offset, code] : fronts)
                if (offset.first == dx && offset.second == dy)
                    return front(code);
            return BlockWords{};
        });
        // Drops whatever the redraw sent, so a test starts counting from here.
        sink.clear();
    }
    BaseBlock* block(int32_t dx, int32_t dy) const { return zone->getBlock(kX + dx, kY + dy, false); }
    static ax::Vec2 pointAt(int32_t dx, int32_t dy) { return WorldZone::blockToPoint(kX + dx, kY + dy); }
    // Each item held takes the next hotbar slot.
    InventoryItem* hold(const char* name, int32_t count)
    {
        player->setInventoryItem(item(name), count, InventoryContainer::Hotbar, nextSlot);
        // The slot number grows only after both calls have used it. Selection wraps after slot 9,
        // so a single test can hold ten different items at most.
        player->selectHotbarSlot(nextSlot++);
        return player->getActiveItem();
    }

    ax::EventListenerCustom* alerts = nullptr;
    std::vector<std::string> alertTexts;
    int32_t nextSlot = 0;

    // Message 10 reports of items in use and consumed, without the hotbar's re-evaluations ([0, code, 0]).
    std::vector<ax::ValueVector> useReports() const
    {
        std::vector<ax::ValueVector> reports;
        // The size check has to come first, because the third argument is read right after it.
        for (const auto& message : sink.withId(10))
            if (message.arguments.size() >= 3 && message.arguments[2].asInt(0) != 0)
                reports.push_back(message.arguments);
        return reports;
    }
};

TEST_F(PlayerItemUseTest, ReachCoversNeighboursAndTwoCellsOnlyPastAnOpenCell)
{
    struct Case {
        int32_t dx;
        int32_t dy;
        std::vector<std::pair<std::pair<int32_t, int32_t>, uint16_t>> fronts;
        // For a target two cells away, the cell beside the player on the target's row or column
        // decides: copper or rock there blocks the reach, while earth lets it pass. For (2, 1)
        // that cell is (1, 1). Three cells are too far even across empty ones.
        bool reachable;
    } cases[] = {
        {1, 1, {}, true},
        {2, 0, {}, true},
        {2, 0, {{{1, 0}, kCopper}}, false},
        {2, 0, {{{1, 0}, kEarth}}, true},
        {2, 1, {{{1, 1}, kEarth}}, true},
        {2, 1, {{{1, 1}, kCopper}}, false},
        {-2, 0, {{{-1, 0}, kRock}}, false},
        {0, 2, {}, true},
        {3, 0, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dx) + "," + std::to_string(c.dy));
        layOut(c.fronts);
        EXPECT_EQ(player->canReachBlock(block(c.dx, c.dy)), c.reachable);
    }
}

TEST_F(PlayerItemUseTest, AMultiCellItemNeedsEveryCellOfItsFootprintAndATileableOneOnlyItsOwn)
{
    // The giant clock is 2 × 3: placed at (2, 0) it takes x 2 to 3 and y -2 to 0.
    Item* clock = item("furniture/clock-giant");
    struct Case {
        std::pair<int32_t, int32_t> taken;
        // (3, -2) and (2, 0) are opposite corners of the footprint and must block it. (4, 0), (2,
        // 1) and (2, -3) lie one cell outside on the right, below and above, and must not.
        bool placeable;
    } cases[] = {{{-5, -5}, true}, {{3, -2}, false}, {{2, 0}, false}, {{4, 0}, true}, {{2, 1}, true}, {{2, -3}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.taken.first) + "," + std::to_string(c.taken.second));
        layOut({{c.taken, kBrick}});
        EXPECT_EQ(player->canPlace(clock, block(2, 0)), c.placeable);
    }
    // The same brick that stopped the clock above does not matter to an item that takes a single
    // cell.
    layOut({{{3, -2}, kBrick}});
    EXPECT_TRUE(player->canPlace(item("back/brick"), block(2, 0)));
    // Placing range at building 1 is lerp(4, 12, 1 / 15) ≈ 4.5 blocks from the block under the body.
    EXPECT_TRUE(player->canPlace(item("building/brick"), block(4, 0)));
    EXPECT_FALSE(player->canPlace(item("building/brick"), block(5, 0)));
}

TEST_F(PlayerItemUseTest, PlacingSetsTheLayerSendsMessage12WithItsModAndTakesOneItem)
{
    layOut({});
    struct Case {
        const char* name;
        int8_t facing;
        BlockLayer layer;
        uint8_t mod;
    } cases[] = {
        {"building/brick", 1, BlockLayer::Front, 0},
        {"furniture/chair", 1, BlockLayer::Front, 1},
        {"furniture/chair", -1, BlockLayer::Front, 4},
        {"liquid/water", 1, BlockLayer::Liquid, 5},
    };
    // Each case moves one cell to the right, so it never meets the block placed before it. The
    // fourth ends at offset 4, still within the placing range.
    int32_t dx = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " facing " + std::to_string(c.facing));
        sink.clear();
        player->setFacing(c.facing);
        InventoryItem* held = hold(c.name, 3);
        ASSERT_TRUE(player->place(held, pointAt(dx, 0)));
        EXPECT_EQ(held->getQuantity(), 2);
        BaseBlock* placed = block(dx, 0);
        EXPECT_EQ(placed->getLayerCode(c.layer), item(c.name)->code);
        const auto sent = sink.withId(12);
        ASSERT_EQ(sent.size(), 1u);
        // The message carries the x and y of the cell, the layer number less one, the item code
        // and the mod. The chair's mod depends on the facing, 1 for right and 4 for left.
        EXPECT_EQ(sent[0].arguments, (ax::ValueVector{ax::Value(kX + dx), ax::Value(kY), ax::Value(int32_t(c.layer) - 1),
                                         ax::Value(int32_t(item(c.name)->code)), ax::Value(int32_t(c.mod))}));
        ++dx;
    }
}

TEST_F(PlayerItemUseTest, PlacingRefusalsAlertForSkillForASecondAndPlayErrorElsewhere)
{
    layOut({{{1, 0}, kBrick}});
    InventoryItem* tower = hold("furniture/tower", 5);
    EXPECT_FALSE(player->place(tower, pointAt(2, 0)));
    EXPECT_EQ(alertTexts, (std::vector<std::string>{"You need building skill level 5 to place that."}));
    player->setSkill("building", 5);
    // The skill is sufficient by now, so this refusal comes purely from the wait that the first
    // one started.
    EXPECT_FALSE(player->place(tower, pointAt(2, 0))) << "refused for a second";
    advance(1.01);
    EXPECT_TRUE(player->place(tower, pointAt(2, 0)));

    // Over the block just placed a refusal is silent; over another taken one it sounds.
    AudioManager::destroyInstance();
    EXPECT_FALSE(player->place(tower, pointAt(2, 0)));
    EXPECT_EQ(AudioManager::getInstance()->getLastStart("error"), 0.0);
    EXPECT_FALSE(player->place(tower, pointAt(1, 0)));
    EXPECT_GT(AudioManager::getInstance()->getLastStart("error"), 0.0);
    // One message for the whole test: none of the refusals sent anything.
    EXPECT_TRUE(sink.withId(12).size() == 1u);
}

TEST_F(PlayerItemUseTest, HeldItemsAreReportedOnChangeAndBareHandsAfterAPickaxeOnce)
{
    layOut({{{1, 0}, kEarth}});
    InventoryItem* pickaxe = hold("tools/pickaxe", 1);
    // Three frames with the same item must lead to a single report, since only a change is sent.
    // The bare hands below follow the same rule.
    for (int frame = 0; frame < 3; ++frame) {
        player->useItem(pickaxe, pointAt(1, 0));
        advance(1.0 / 60);
    }
    EXPECT_NE(block(1, 0)->getMiningAction(), nullptr);
    EXPECT_EQ(player->getMiningBlock(), block(1, 0));
    for (int frame = 0; frame < 3; ++frame)
        player->useItem(nullptr, pointAt(1, 0));
    const auto reports = useReports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], (ax::ValueVector{ax::Value(0), ax::Value(100), ax::Value(1)}));
    EXPECT_EQ(reports[1], (ax::ValueVector{ax::Value(0), ax::Value(0), ax::Value(2)}));

    // Letting go stops the mining.
    player->useItem(pickaxe, ax::Vec2());
    EXPECT_EQ(player->getMiningBlock(), nullptr);
}

TEST_F(PlayerItemUseTest, ConsumingHealsAndRefillsOnlyBelowTheMaximumOncePerSecond)
{
    layOut({});
    player->setHealth(1.0f);
    InventoryItem* bandage = hold("consumables/bandage", 3);
    EXPECT_TRUE(player->useItem(bandage, pointAt(1, 0)));
    EXPECT_FLOAT_EQ(player->getHealth(), 3.0f);
    EXPECT_EQ(bandage->getQuantity(), 2);
    const auto sent = useReports();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (ax::ValueVector{ax::Value(0), ax::Value(111), ax::Value(1), ax::Value()}));
    // Health is 3 and bandages are left, so only the time since the last use can refuse this one.
    EXPECT_FALSE(player->consume(bandage, ax::Value())) << "a second passes between uses";
    advance(1.01);
    // With the second over and health full, the maximum is the remaining reason to refuse. Nothing
    // may be taken or sent.
    player->setHealth(player->getMaxHealth());
    sink.clear();
    EXPECT_FALSE(player->consume(bandage, ax::Value()));
    EXPECT_EQ(bandage->getQuantity(), 2);
    EXPECT_TRUE(useReports().empty());

    player->setSteam(0.0f);
    InventoryItem* canister = hold("consumables/steam-canister", 1);
    // No time has passed since the refused bandage, so a refusal does not start a new wait; only a
    // successful use does.
    EXPECT_TRUE(player->consume(canister, ax::Value()));
    EXPECT_FLOAT_EQ(player->getSteam(), 5.0f);
    EXPECT_EQ(canister->getQuantity(), 0);
}

TEST_F(PlayerItemUseTest, HeldOnAProtectedBlockTheAlertComesOnceAndOnAHardBlockUntilTheFourthHit)
{
    player->configure({});
    lookAtBlock(kX, kY);
    layOut({{{1, 0}, kEarth}, {{-1, 0}, kPlate}});
    // An unowned field of radius 3 two cells to the right protects the earth.
    zone->setMetaBlock(kX + 3, kY, item("mechanical/teleporter"), {{"p", ax::Value("someone")}});
    InventoryItem* pickaxe = hold("tools/pickaxe", 1);
    // Two seconds of the button held: several swings of the arm, each a hit 0.1 s or more after the last.
    auto holdOn = [&](int32_t dx) {
        // 120 frames of 1/60 s. The arm has to be updated by hand because no zone frame runs here,
        // and hits depend on its swings.
        for (int frame = 0; frame < 120; ++frame) {
            player->useItem(pickaxe, pointAt(dx, 0));
            player->getAvatar()->updateArm(1.0f / 60);
            advance(1.0 / 60);
        }
    };
    // Hit ticks follow the player's clock alone, whatever the wall clock reads: the machine's uptime once
    // stood below the fake clock's start.
    for (double ahead : {0.0, 1e7}) {
        SCOPED_TRACE(ahead);
        advance(ahead);
        alertTexts.clear();
        holdOn(1);
        // Exactly one text in two seconds of holding: the alert must not repeat with each hit.
        EXPECT_EQ(alertTexts, (std::vector<std::string>{
                                  "This block is protected by a force field, but you can use a shovel to dig through it."}));
        EXPECT_EQ(block(1, 0)->getMiningAction(), nullptr);
        EXPECT_TRUE(sink.withId(11).empty());

        // Cleared again so that the texts of the protected block do not mix with those of the hard
        // one.
        alertTexts.clear();
        holdOn(-1);
        ASSERT_GT(alertTexts.size(), 1u) << "every frame of the third hit";
        for (const std::string& text : alertTexts)
            EXPECT_EQ(text, "You need a higher mining skill to mine this block.");
        EXPECT_EQ(block(-1, 0)->getMiningAction(), nullptr);
        EXPECT_GE(player->getHitCount(), 4);
    }
}

TEST_F(PlayerItemUseTest, BlocksUsedByNearnessAreUsedWithinTheirRadiusAtMostThreeTimesASecond)
{
    constexpr uint16_t kLocker = 174;
    player->configure({});
    lookAtBlock(kX, kY);
    layOut({{{2, 0}, kLocker}});
    // This is the definition from the configuration and not a copy, so the radius set below
    // applies to the placed locker as well.
    Item* locker = config->getItem(kLocker);
    ASSERT_NE(locker, nullptr);
    struct Case {
        float radius;
        size_t used;
    } cases[] = {{0.0f, 0}, {1.5f, 0}, {3.0f, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.radius);
        locker->useProximity = c.radius;
        sink.clear();
        // A full second clears the limit left by the previous case, so each radius is judged
        // alone.
        advance(1.0);
        player->update(1.0f / 60);
        EXPECT_EQ(sink.withId(21).size(), c.used);
        advance(0.2);
        player->update(1.0f / 60);
        EXPECT_EQ(sink.withId(21).size(), c.used) << "not again within a third of a second";
    }
    // Together with the 0.2 s above this makes 0.4 s since the last use, more than a third of a
    // second, so the locker is used again.
    advance(0.2);
    player->update(1.0f / 60);
    EXPECT_EQ(sink.withId(21).size(), 2u);
    // Restores the changed definition. The checks in between are EXPECT and not ASSERT, so a
    // failure there still reaches this line.
    locker->useProximity = 0.0f;
}

}
}
