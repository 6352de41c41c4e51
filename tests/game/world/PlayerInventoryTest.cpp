/*
 * Checks the player's item bookkeeping: which accessory slots count, which item moves the player,
 * what the hotbar selects and reports, what crafting takes and sends, and how inventory tabs are
 * ordered. Tests put items into containers through the harness, call the player, and then compare
 * its local state with the recorded events and outgoing messages. Recordings are cleared right
 * before the call under test, because placing items can produce messages too. Some tests edit an
 * item or recipe in place to reach a condition that the definitions do not offer.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/WorldRenderer.h"
#include "support/InventoryHarness.h"
#include "world/EntityAnimatedAvatar.h"
#include "world/GameConfig.h"
#include "world/InventoryItem.h"
#include "shell/wire/MsgpackWriter.h"
#include "world/Player.h"
#include "world/definitions/Item.h"
#include "world/definitions/Recipe.h"

namespace {

using kelvor::InventoryContainer;
using kelvor::InventoryItem;

// These numbers name the containers in calls to hold and match the values that an item's container
// converts to.
constexpr int32_t kNone = 0;
constexpr int32_t kInventory = 2;
constexpr int32_t kHotbar = 3;
constexpr int32_t kAccessories = 4;
constexpr int32_t kEquipment = 5;

class PlayerInventoryTest : public kelvor::test::InventoryHarness {
protected:
    kelvor::Recipe* recipe(const char* name)
    {
        // A missing recipe is recorded as a failure but still returned, so a caller that
        // dereferences it would crash after the message.
        kelvor::Recipe* made = kelvor::Recipe::create(item(name));
        EXPECT_NE(made, nullptr) << name;
        return made;
    }

    int64_t quantity(const char* name) const
    {
        const InventoryItem* held = player->getInventoryItem(item(name)->code);
        // -1 stands for no entry at all, which keeps it apart from an entry whose quantity has
        // dropped to 0.
        return held ? held->getQuantity() : -1;
    }
};

TEST_F(PlayerInventoryTest, AccessorySlotsCountTheToolbeltAndTheBaseStamina)
{
    struct Case {
        bool toolbelt;
        int32_t stamina;
        int32_t slots;
    };
    // The rows fit 5 plus the stamina, counted as at least 1, plus 5 for the toolbelt: 5 + 4 = 9
    // and 5 + 1 + 5 = 11. Stamina 12 with the toolbelt would give 22 but ends at 20, which shows
    // an upper limit.
    const Case cases[] = {{false, 0, 6}, {false, 4, 9}, {true, 12, 20}, {true, 1, 11}};
    for (const Case& c : cases) {
        player->setSkill("stamina", c.stamina);
        // The toolbelt lies in the inventory and not in an accessory slot, so owning it is enough.
        hold("accessories/toolbelt", c.toolbelt ? 1 : 0, kInventory, 0);
        EXPECT_EQ(player->getAccessorySlotCount(), c.slots) << c.toolbelt << " " << c.stamina;
    }
}

TEST_F(PlayerInventoryTest, OnlyUsableAccessorySlotsAreWornAndTheHighestMoverWins)
{
    // Stamina 1 without a toolbelt leaves six slots, 0 to 5. The jetpack in slot 4 counts and the
    // charm in slot 6 does not.
    player->setSkill("stamina", 1);
    player->createAvatar({});
    recordEvents({"playerAccessoriesDidChange"});
    hold("accessories/jetpack", 1, kAccessories, 4);
    hold("accessories/charm", 1, kAccessories, 6);
    hold("tools/shovel", 1, kEquipment, 0);
    EXPECT_EQ(player->getAccessories(), std::vector<kelvor::Item*>{item("accessories/jetpack")})
        << "slot 6 is beyond the six usable slots";
    EXPECT_EQ(player->getEquipment(), std::vector<kelvor::Item*>{item("tools/shovel")});
    EXPECT_EQ(player->getMoverItem(), item("accessories/jetpack"));
    EXPECT_FALSE(events.empty());
    EXPECT_FALSE(player->isAccessoryUpdatePending());

    // A second flying accessory in a higher slot takes over.
    kelvor::Item* second = item("accessories/charm");
    // The flag is set on the item definition itself, so it is removed again below. The mover was
    // already chosen while the changes were applied, which is why the check can follow the
    // removal.
    second->useMask |= 1ull << unsigned(kelvor::ItemUse::Fly);
    // Moving the item directly bypasses the harness, so the pending changes have to be applied by
    // hand. Slot 5 is the last usable one.
    player->getInventoryItem(second->code)->setContainer(InventoryContainer(kAccessories), 5, 0);
    player->applyPendingInventoryChanges();
    second->useMask &= ~(1ull << unsigned(kelvor::ItemUse::Fly));
    EXPECT_EQ(player->getMoverItem(), second);
}

TEST_F(PlayerInventoryTest, TheHotbarSelectionWrapsAndReportsOnlyTools)
{
    hold("tools/shovel", 1, kHotbar, 9);
    hold("base/earth", 5, kHotbar, 0);
    recordEvents({"activeItemDidChange"});
    struct Case {
        int64_t asked;
        int64_t selected;
        const char* held;
        int reported;
    };
    // Ten slots wrap at both ends: -1 selects 9 and 10 selects 0. Earth and an empty slot are both
    // reported as code 0, though the event still carries the earth.
    const Case cases[] = {{-1, 9, "tools/shovel", 101}, {10, 0, "base/earth", 0}, {3, 3, nullptr, 0}};
    for (const Case& c : cases) {
        sink.clear();
        eventData.clear();
        player->selectHotbarSlot(c.asked);
        EXPECT_EQ(player->getHotbarSlot(), c.selected) << c.asked;
        ASSERT_EQ(sink.withId(10).size(), 1u);
        const ax::ValueVector message = sink.withId(10)[0].arguments;
        ASSERT_EQ(message.size(), 3u);
        EXPECT_EQ(message[1].asInt(), c.reported) << c.asked;
        ASSERT_EQ(eventData.size(), 1u);
        EXPECT_EQ(eventData[0], c.held ? item(c.held) : nullptr) << "a non-tool is still the active item";
    }
}

TEST_F(PlayerInventoryTest, CraftingTakesIngredientsAndSendsTheProduct)
{
    // Pistol: a diamond and a stone.
    kelvor::Recipe* pistol = recipe("tools/pistol");
    hold("gems/diamond", 7, kInventory, 0);
    hold("base/stone", 1, kInventory, 0);
    EXPECT_TRUE(player->canCraft(pistol));
    sink.clear();
    EXPECT_TRUE(player->craft(pistol));
    EXPECT_EQ(quantity("gems/diamond"), 6);
    EXPECT_EQ(quantity("base/stone"), 0);
    EXPECT_EQ(quantity("tools/pistol"), 1);
    ASSERT_EQ(sink.withId(19).size(), 1u);
    const ax::Value code = sink.withId(19)[0].arguments.at(0);
    // An int32, so the wire carries it as a fixint.
    EXPECT_EQ(code.getType(), ax::Value::Type::INTEGER);
    EXPECT_EQ(code.asInt(), 103);
    std::vector<uint8_t> bytes;
    kelvor::msgpack::packValue(bytes, code);
    // MessagePack stores whole numbers from 0 to 127 in a single byte, so 103 becomes 0x67.
    EXPECT_EQ(bytes, std::vector<uint8_t>{0x67});

    sink.clear();
    EXPECT_FALSE(player->craft(pistol)) << "no stone left";
    EXPECT_TRUE(sink.withId(19).empty());

    // Hammer: two stones and a clay, and building level 3.
    kelvor::Recipe* hammer = recipe("tools/hammer");
    hold("base/stone", 7, kInventory, 0);
    hold("base/clay", 1, kInventory, 0);
    EXPECT_FALSE(player->canCraft(hammer)) << "the skill is missing";
    player->setSkill("building", 3);
    EXPECT_TRUE(player->craft(hammer));
    EXPECT_EQ(quantity("base/stone"), 5);
    // Clay and skill are both sufficient now, so the single stone is the only reason left for the
    // refusal.
    hold("base/stone", 1, kInventory, 0);
    hold("base/clay", 3, kInventory, 0);
    EXPECT_FALSE(player->canCraft(hammer)) << "one stone of two";

    // Brick needs a workbench nearby: the server answers with the counts.
    kelvor::Recipe* brick = recipe("building/brick");
    player->setSkill("building", 2);
    hold("base/earth", 1, kInventory, 0);
    hold("ground/earth", 3, kInventory, 0);
    sink.clear();
    EXPECT_TRUE(player->craft(brick));
    // The ingredient keeps its count because nothing is taken locally for this recipe; only the
    // request goes out.
    EXPECT_EQ(quantity("base/earth"), 1);
    EXPECT_EQ(sink.withId(19).size(), 1u);
}

TEST_F(PlayerInventoryTest, RecipesWithCountsBelowOneCannotBeCrafted)
{
    kelvor::Recipe* pistol = recipe("tools/pistol");
    hold("gems/diamond", 5, kInventory, 0);
    hold("base/stone", 5, kInventory, 0);
    // Taking away -4 would raise the diamonds from 5 to 9, so a count below one has to be refused
    // before anything is subtracted.
    pistol->ingredients[0].second = -4;
    EXPECT_FALSE(player->craft(pistol)) << "it would hand out diamonds";
    EXPECT_EQ(quantity("gems/diamond"), 5);
    // The ingredient is made valid again, so that only the product's quantity of 0 can stop the
    // recipe.
    pistol->ingredients[0].second = 1;
    pistol->quantity = 0;
    EXPECT_FALSE(player->canCraft(pistol));
}

TEST_F(PlayerInventoryTest, InventoryTabsAreOrderedByTheItemsPositions)
{
    // Workbench [1, 1] sorts before brick [1, 2] in tab 1, whatever slots the server sent.
    InventoryItem* brick = hold("building/brick", 2, kInventory, 5);
    InventoryItem* workbench = hold("building/workbench", 1, kInventory, 9);
    // The slots 9 and 5 given above are replaced by the place in the sorted tab, counted from 0.
    EXPECT_EQ(workbench->getSlot(), 0);
    EXPECT_EQ(brick->getSlot(), 1);
    EXPECT_EQ(brick->getTab(), 1);
    // The flag decides what happens for an item without an entry: false gives null, true creates
    // an entry with quantity 0 that belongs to no container.
    EXPECT_EQ(player->getInventoryItem(item("base/stone"), false), nullptr);
    InventoryItem* made = player->getInventoryItem(item("base/stone"), true);
    EXPECT_EQ(made->getQuantity(), 0);
    EXPECT_EQ(int32_t(made->getContainer()), kNone);
}

}
