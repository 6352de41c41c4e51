/*
 * Exercises mining and use of a single drawn block, from the first hit to the messages sent and
 * the items gained. Starting to mine attaches a timed action, either a crack laid over an opaque
 * block or a wobble of the block's own sprite. When that action runs out, the layer is reported
 * with message 11, changed at once and, unless it turned into dug ground, credited to the player's
 * inventory. Using a block sends message 21 or raises a zone event instead. The cases share the
 * zone, the player and the recording sink of the harness, so a case first places its block, which
 * also empties the sink, and then acts and reads the results.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "2d/sprites/SpriteBatchNode.h"
#include "base/Director.h"
#include "base/actions/FiniteTimeAction.h"
#include "base/events/EventDispatcher.h"
#include "base/events/EventListenerCustom.h"
#include "render/WorldRenderer.h"
#include "support/DrawnZoneHarness.h"
#include "world/BaseBlock.h"
#include "world/GameConfig.h"
#include "base/GameEvents.h"
#include "world/InventoryItem.h"
#include "world/Player.h"
#include "world/WorldZone.h"

namespace kelvor::test {
namespace {

constexpr int32_t kX = 100;
constexpr int32_t kY = 60;
constexpr uint16_t kEarth = 3;
constexpr uint16_t kPlate = 171;
constexpr uint16_t kRocks = 172;
constexpr uint16_t kCrumblingWall = 173;
constexpr uint16_t kLocker = 174;
constexpr uint16_t kMailbox = 175;
constexpr uint16_t kLever = 150;
constexpr uint16_t kTeleporter = 890;

// One block at (100, 60) in the middle of the view, drawn with the placeholder atlases.
class BaseBlockMiningTest : public DrawnZoneHarness {
protected:
    BaseBlockMiningTest() : DrawnZoneHarness(KELVOR_ASSET_DIR) {}

    void SetUp() override
    {
        // The harness has to be set up first, because the view and the player used below come from
        // it.
        DrawnZoneHarness::SetUp();
        lookAtBlock(kX, kY);
        // Skill 15 is what makes the mining speed 1.75 in the durations expected below, so
        // changing it shifts those numbers.
        player->setSkill("mining", 15);
    }

    // Draws the block at the fixed cell and hands it back ready to be mined. Mining is refused on
    // a layer that is not drawn, so feeding the cell without drawing it would not be enough.
    BaseBlock* place(uint16_t code, uint8_t mod = 0)
    {
        drawBlocks(kX, kY, 1, 1, [&](int32_t) { return front(code, mod); });
        // Emptying the sink here lets a test count messages from zero after each placement, even
        // when it places several blocks in a row.
        sink.clear();
        return zone->getBlock(kX, kY, false);
    }

    Item* item(const char* name) const { return config->getItemByName(name); }

    // Builds the arguments expected in message 11: the cell, the layer number, then the code and
    // mod the layer had before it was mined. The front layer travels as 2.
    static ax::ValueVector message(int32_t layer, int32_t code, int32_t mod)
    {
        return {ax::Value(kX), ax::Value(kY), ax::Value(layer), ax::Value(code), ax::Value(mod)};
    }
};

TEST_F(BaseBlockMiningTest, DurationFollowsMaterialSkillPowerAndTool)
{
    // With the plate, bare hands need 1.8 × 0.5 / 1.75 = 0.514 s, the pickaxe with its power of
    // 1.5 needs 0.343 s, and the shovel, a dig tool on ground it cannot dig, needs 1.286 s. Crack
    // durations are compared as they are, while wobbles come out as multiples of 0.15 s.
    struct Case {
        uint16_t code;
        const char* tool;
        int32_t tag;
        float duration;
    } cases[] = {
        // 1.8 for metal, 0.5 / (speed 1.75 at skill 15 × power); opaque blocks crack.
        {kPlate, nullptr, BaseBlock::kCrackTag, 1.8f * 0.5f / 1.75f},
        {kPlate, "tools/pickaxe", BaseBlock::kCrackTag, 1.8f * 0.5f / (1.75f * 1.5f)},
        // A dig tool takes 0.654 of the time on diggable ground and 2.5 times as long elsewhere.
        {kPlate, "tools/shovel", BaseBlock::kCrackTag, 1.8f * 0.5f / 1.75f * 2.5f},
        // Others wobble in whole 0.15 s steps: 0.187 s and 0.4 s give one and two.
        {kEarth, "tools/shovel", BaseBlock::kWobbleTag, 0.15f},
        {kRocks, "tools/pickaxe", BaseBlock::kWobbleTag, 0.15f},
        {kLocker, nullptr, BaseBlock::kWobbleTag, 0.15f},
        {kRocks, nullptr, BaseBlock::kWobbleTag, 0.3f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + " with " + (c.tool ? c.tool : "bare hands"));
        BaseBlock* block = place(c.code);
        // The tool is passed in directly, so the player's hand plays no part in the duration; null
        // means bare hands.
        block->startMining(BlockLayer::Front, c.tool ? item(c.tool) : nullptr);
        ax::FiniteTimeAction* action = block->getMiningAction();
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->getTag(), c.tag);
        EXPECT_NEAR(action->getDuration(), c.duration, 1e-4f);
        // The next case reuses the same cell, and a block that is still being mined refuses a new
        // start.
        block->cancelMining();
    }
}

TEST_F(BaseBlockMiningTest, RefusedOnDugGroundWithADigToolOnUndrawnLayersAndWhileMining)
{
    BaseBlock* block = place(BaseBlock::kDugCode);
    block->startMining(BlockLayer::Front, item("tools/shovel"));
    EXPECT_EQ(block->getMiningAction(), nullptr);
    block->startMining(BlockLayer::Back, nullptr);
    EXPECT_EQ(block->getMiningAction(), nullptr) << "the back layer is empty and not drawn";

    block = place(kPlate);
    block->startMining(BlockLayer::Front, nullptr);
    // Keeping the pointer shows that the second start, although made with a faster tool, neither
    // replaces nor restarts the running action.
    ax::FiniteTimeAction* first = block->getMiningAction();
    block->startMining(BlockLayer::Front, item("tools/pickaxe"));
    EXPECT_EQ(block->getMiningAction(), first);
    block->cancelMining();
}

TEST_F(BaseBlockMiningTest, FinishedCracksReportTheLayerClearItAndPredictThePickup)
{
    BaseBlock* block = place(kPlate);
    // Set by hand so that the end of mining can be seen to clear it again.
    player->setMiningBlock(block);
    block->startMining(BlockLayer::Front, nullptr);
    // A crack is a node of its own in the effect batch, and the action runs on that node rather
    // than on the block's sprite.
    ax::Node* crack = block->getMiningAction()->getTarget();
    ASSERT_NE(crack, nullptr);
    EXPECT_EQ(crack->getParent(), renderer()->getEffectBatch());
    // The bare-handed plate takes 0.514 s. After 0.45 s nothing may have been sent or changed, and
    // the further 0.1 s brings the total to 0.55 s, just past the end.
    runActions(0.45f);
    EXPECT_TRUE(sink.withId(11).empty());
    EXPECT_EQ(block->getFront(), kPlate);
    runActions(0.1f);
    const auto sent = sink.withId(11);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].arguments, message(2, kPlate, 0));
    EXPECT_EQ(block->getFront(), 0);
    EXPECT_EQ(block->getMiningAction(), nullptr);
    EXPECT_EQ(player->getMiningBlock(), nullptr);
    EXPECT_EQ(renderer()->getEffectBatch()->getChildrenCount(), 0u) << "the crack is gone";
    ASSERT_NE(player->getInventoryItem(kPlate), nullptr);
    EXPECT_EQ(player->getInventoryItem(kPlate)->getQuantity(), 1);
}

TEST_F(BaseBlockMiningTest, AShovelInHandTurnsDiggableGroundIntoDugGroundWithoutAPickup)
{
    // finishMining receives no tool, so the shovel has to be the player's active item: it goes
    // into hotbar slot 0 and that slot is then selected.
    player->setInventoryItem(item("tools/shovel"), 1, InventoryContainer::Hotbar, 0);
    player->selectHotbarSlot(0);
    ASSERT_NE(player->getActiveItem(), nullptr);
    BaseBlock* block = place(kEarth);
    // Calling finishMining directly skips the timed action and tests the outcome alone.
    block->finishMining(BlockLayer::Front);
    ASSERT_EQ(sink.withId(11).size(), 1u);
    EXPECT_EQ(sink.withId(11)[0].arguments, message(2, kEarth, 0));
    EXPECT_EQ(block->getFront(), BaseBlock::kDugCode);
    // Earth that becomes dug ground gives no item, although message 11 still names the earth that
    // was there.
    EXPECT_EQ(player->getInventoryItem(kEarth), nullptr);

    // Ground that is not diggable is cleared and picked up as with any other tool.
    block = place(kRocks);
    block->finishMining(BlockLayer::Front);
    EXPECT_EQ(block->getFront(), 0);
    ASSERT_NE(player->getInventoryItem(kRocks), nullptr);
}

TEST_F(BaseBlockMiningTest, StacksAndDecayStagesPredictTheirPickups)
{
    // For rocks the mod is the size of the stack, so mod 5 yields five. For the crumbling wall it
    // is a stage of decay: at mod 2 the wall falls to one rock, at mod 0 it is picked up whole.
    struct Case {
        uint16_t code;
        uint8_t mod;
        uint16_t picked;
        int32_t count;
    } cases[] = {
        {kRocks, 5, kRocks, 5},
        {kRocks, 1, kRocks, 1},
        {kCrumblingWall, 2, kRocks, 1},
        {kCrumblingWall, 0, kCrumblingWall, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + " mod " + std::to_string(c.mod));
        // Three of the cases pick up rocks, so without the reset their quantities would add up,
        // and the second would find 6 instead of 1.
        player->reset();
        BaseBlock* block = place(c.code, c.mod);
        block->finishMining(BlockLayer::Front);
        const auto sent = sink.withId(11);
        ASSERT_EQ(sent.size(), 1u);
        // The message names the block that was mined, which for the decayed wall differs from the
        // item picked up.
        EXPECT_EQ(sent[0].arguments, message(2, c.code, c.mod));
        ASSERT_NE(player->getInventoryItem(c.picked), nullptr);
        EXPECT_EQ(player->getInventoryItem(c.picked)->getQuantity(), c.count);
    }
}

TEST_F(BaseBlockMiningTest, AShortWobbleFinishesOnTheNextStepAndACancelledOneNever)
{
    BaseBlock* block = place(kLocker);
    block->startMining(BlockLayer::Front, item("tools/drill"));
    ASSERT_NE(block->getMiningAction(), nullptr);
    // The drill is fast enough that not one whole 0.15 s wobble fits, which leaves a duration of
    // zero. Such an action must still finish through the normal step and not be lost.
    EXPECT_FLOAT_EQ(block->getMiningAction()->getDuration(), 0.0f);
    runActions(1.0f / 60);
    EXPECT_EQ(sink.withId(11).size(), 1u);
    EXPECT_EQ(block->getFront(), 0);

    block = place(kRocks);
    // A wobble scales the block's own sprite, so cancelling has to put the scale back to 1.
    ax::Node* sprite = block->getSpriteForLayer(BlockLayer::Front);
    block->startMining(BlockLayer::Front, nullptr);
    runActions(0.1f);
    EXPECT_NE(sprite->getScale(), 1.0f) << "the sprite wobbles";
    block->cancelMining();
    EXPECT_FLOAT_EQ(sprite->getScale(), 1.0f);
    // One second is well beyond the 0.3 s that rocks take by hand, so a cancelled action that was
    // still running would show up here.
    runActions(1.0f);
    EXPECT_TRUE(sink.withId(11).empty());
    EXPECT_EQ(block->getFront(), kRocks);
}

TEST_F(BaseBlockMiningTest, MiningCanStartAgainAfterTheWorldDroppedItsCrack)
{
    BaseBlock* block = place(kPlate);
    block->startMining(BlockLayer::Front, nullptr);
    // Leaving the zone removes the crack while the block still counts on it. The next start must
    // notice this and not refuse as if mining were still going on.
    renderer()->leaveZone();
    block->startMining(BlockLayer::Front, nullptr);
    ASSERT_NE(block->getMiningAction(), nullptr);
    EXPECT_TRUE(block->isMining());
    block->cancelMining();
}

TEST_F(BaseBlockMiningTest, UsesSendMessage21UnlessProtectedAndChangesApplyAtOnce)
{
    // A locker in someone else's field stays silent, while a mailbox there may still be used. The
    // lever sends two messages and shows its other variant straight away.
    struct Case {
        uint16_t code;
        bool othersField;
        size_t sent;
        uint16_t frontAfter;
    } cases[] = {
        {kLocker, false, 1, kLocker},
        {kLocker, true, 0, kLocker},
        {kMailbox, true, 1, kMailbox},
        // The switch use sends once, the change once more.
        {kLever, false, 2, item("mechanical/lever-on")->code},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.code));
        BaseBlock* block = place(c.code);
        // The "p" entry in the block's metadata is what places it in another player's field; an
        // empty map leaves it unprotected.
        zone->setMetaBlock(kX, kY, block->getFrontItem(), c.othersField ? ax::ValueMap{{"p", ax::Value("someone")}} : ax::ValueMap{});
        block->use(BlockLayer::Front);
        const auto sent = sink.withId(21);
        ASSERT_EQ(sent.size(), c.sent);
        // Both messages of the lever carry these same arguments: the cell, 2 for the front layer
        // and an empty value.
        for (const auto& use : sent)
            EXPECT_EQ(use.arguments, (ax::ValueVector{ax::Value(kX), ax::Value(kY), ax::Value(2), ax::Value()}));
        EXPECT_EQ(block->getFront(), c.frontAfter);
    }
}

TEST_F(BaseBlockMiningTest, AZoneTeleportIsAnnouncedWithItsBlock)
{
    BaseBlock* block = place(kTeleporter);
    void* announced = nullptr;
    auto* listener = zone->getEventDispatcher()->addCustomEventListener(
        std::string(GameEvents::playerDidActivateZoneTeleport), [&](ax::EventCustom* event) { announced = event->getUserData(); });
    // The event is delivered during this call, so the listener can be removed directly afterwards.
    // It holds a reference to a local variable and must not outlive the test.
    block->use(BlockLayer::Front);
    zone->getEventDispatcher()->removeEventListener(listener);
    // The event's user data is the block itself, so a receiver can tell which teleporter was used.
    // No message 21 goes out for it.
    EXPECT_EQ(announced, block);
    EXPECT_TRUE(sink.withId(21).empty());
}

}
}
