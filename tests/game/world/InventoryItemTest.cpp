/*
 * Takes inventory items through quantity and container changes and checks the effects: floating
 * text, pickup icons, posted events, occupied slots and the move messages sent out. Items come
 * from the harness's hold(); container kNone with slot -1 leaves the placing to the game, while
 * another container and slot put the item there directly. Messages pile up in the sink, so tests
 * clear it after their setup to see only what the next step sends. Delayed icons appear only while
 * runScheduler() advances the time.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/Director.h"
#include "base/RetainedVector.h"
#include "base/scheduling/Scheduler.h"
#include "gui/GameGui.h"
#include "gui/items/InventoryItemSprite.h"
#include "gui/items/ItemContainer.h"
#include "render/WorldRenderer.h"
#include "support/InventoryHarness.h"
#include "world/InventoryItem.h"
#include "world/Player.h"
#include "world/WorldZone.h"
#include "world/definitions/Item.h"

namespace {

using kelvor::InventoryContainer;
using kelvor::InventoryItem;
using kelvor::test::RecordingMessageSink;

// Container values as plain integers, cast to InventoryContainer when passed in and back to
// int32_t when compared. kNone is also where an item ends up when its quantity falls to zero.
constexpr int32_t kNone = 0;
constexpr int32_t kInventory = 2;
constexpr int32_t kHotbar = 3;
constexpr int32_t kAccessories = 4;
constexpr int32_t kEquipment = 5;

class InventoryItemTest : public kelvor::test::InventoryHarness {
protected:
    // Pickup icons shown so far; each fades away after half a second, so every step counts the new ones.
    int32_t pickups()
    {
        for (ax::Node* icon : zone->getWorldRenderer()->getPickupLayer()->getChildren()) {
            // The tag marks an icon as counted, so repeated calls add it once. The total keeps
            // icons that have faded since and never goes down within a test.
            if (icon->getTag() != kCounted) {
                icon->setTag(kCounted);
                ++pickupsShown;
            }
        }
        return pickupsShown;
    }

    // Advances the time in steps of 0.025 s, a third of the gap between two icons and far below
    // the half second an icon lasts. Counting after each step therefore catches every icon before
    // it is gone.
    void runScheduler(float seconds)
    {
        for (float t = 0.0f; t < seconds; t += 0.025f) {
            ax::Director::getInstance()->getScheduler()->update(0.025f);
            pickups();
        }
    }

    // An icon that already carried this tag would be taken for counted and missed.
    static constexpr int32_t kCounted = 4711;
    int32_t pickupsShown = 0;

    // Checks one move message: item code, container letter and slot. The types count as much as
    // the values, as the code must be a plain integer and the slot a 64-bit one. A failed ASSERT
    // leaves only this helper, and the calling test goes on.
    static void expectMove(const RecordingMessageSink::Message& message, int code, const char* letter, int64_t slot)
    {
        ASSERT_EQ(message.arguments.size(), 3u);
        EXPECT_EQ(message.arguments[0].getType(), ax::Value::Type::INTEGER);
        EXPECT_EQ(message.arguments[0].asInt(), code);
        EXPECT_EQ(message.arguments[1].asString(), letter);
        EXPECT_EQ(message.arguments[2].getType(), ax::Value::Type::INT64);
        EXPECT_EQ(message.arguments[2].asInt64(), slot);
    }
};

TEST_F(InventoryItemTest, AGainShowsItsTextAndUpToTenPickupIconsAndPostsOneChange)
{
    // Held with quantity 0, so the change to 25 below is a gain of 25.
    InventoryItem* stone = hold("base/stone", 0, kNone, -1);
    recordEvents({"inventoryDidChange"});
    stone->setQuantity(25);
    EXPECT_EQ(player->getFloatingText(), "+25 Stone");
    EXPECT_EQ(events.size(), 1u);
    EXPECT_EQ(eventData.at(0), stone->getItem());
    // Ten icons 0.075 s apart need less than a second, so two seconds would also reveal an
    // eleventh.
    runScheduler(2.0f);
    EXPECT_EQ(pickups(), 10) << "ten icons 0.075 s apart";

    stone->setQuantity(26);
    EXPECT_EQ(pickups(), 11) << "a single icon shows at once";
    EXPECT_EQ(player->getFloatingText(), "+1 Stone");

    // Empties the text first; otherwise "+1 Stone" would still be there, and the check after the
    // loss could not tell whether anything new was shown.
    player->showFloatingText("", ax::Color3B::WHITE, true, true);
    stone->setQuantity(20);
    EXPECT_EQ(player->getFloatingText(), "") << "a loss shows nothing";
    EXPECT_EQ(pickups(), 11);
    // One event for each of the three quantity changes, the loss included.
    EXPECT_EQ(events.size(), 3u);

    InventoryItem* crowns = hold("crowns", 0, kNone, -1);
    crowns->setQuantity(3);
    EXPECT_EQ(player->getFloatingText(), "") << "crowns show icons only";
    runScheduler(1.0f);
    EXPECT_EQ(pickups(), 14);
}

TEST_F(InventoryItemTest, AnItemFreedWithPickupsPendingIsNeverCalledBack)
{
    InventoryItem* stone = hold("base/stone", 0, kNone, -1);
    stone->setQuantity(10);
    // Runs two steps, 0.05 s in all, so most of the ten icons are still pending when the player is
    // reset.
    runScheduler(0.03f);
    player->reset();
    // The item may still be referenced from the autorelease pool after the reset. Draining the
    // pool lets it go before the scheduler runs on, which is the case under test.
    drainAutoreleased();
    runScheduler(2.0f);
    // Without the cancellation the count would go on towards ten.
    EXPECT_LE(pickups(), 2);
}

TEST_F(InventoryItemTest, ANewItemIsPlacedByKindAndFreeSlots)
{
    // While loading everything goes to the inventory, silently.
    zone->leave();
    InventoryItem* loaded = hold("tools/shovel", 1, kNone, -1);
    EXPECT_EQ(int32_t(loaded->getContainer()), kInventory);
    EXPECT_TRUE(moves().empty());
    zone->enter();

    InventoryItem* jetpack = hold("accessories/jetpack", 1, kNone, -1);
    // An item that can be worn goes to a free accessory slot first; the hotbar comes next and the
    // inventory last.
    EXPECT_EQ(int32_t(jetpack->getContainer()), kAccessories);
    ASSERT_EQ(moves().size(), 1u);
    expectMove(moves()[0], 121, "a", 0);

    InventoryItem* charm = hold("accessories/charm", 1, kNone, -1);
    EXPECT_EQ(int32_t(charm->getContainer()), kHotbar) << "not equippable";
    EXPECT_EQ(charm->getSlot(), 0);
    ASSERT_EQ(moves().size(), 2u);
    expectMove(moves()[1], 122, "h", 0);

    // The charm already holds slot 0, and these nine take the rest of the hotbar, after which
    // findFreeSlot() gives -1.
    const char* fillers[] = {"tools/hammer", "tools/pistol", "tools/sword", "base/earth", "base/clay", "base/sand",
                             "base/maw", "base/pipe", "back/brick"};
    for (const char* name : fillers)
        hold(name, 1, kNone, -1);
    EXPECT_EQ(hotbar->findFreeSlot(0), -1);
    sink.clear();
    InventoryItem* pickaxe = hold("tools/pickaxe", 1, kNone, -1);
    EXPECT_EQ(int32_t(pickaxe->getContainer()), kInventory) << "the hotbar is full";
    EXPECT_EQ(pickaxe->getTab(), 3) << "its tab was re-sorted";
    EXPECT_TRUE(moves().empty());
}

TEST_F(InventoryItemTest, AnItemWithoutAnIconStillTakesItsHotbarSlot)
{
    kelvor::Item* shovel = item("tools/shovel");
    ax::SpriteFrame* icon = shovel->inventoryFrame;
    // The icon belongs to the item definition, so it has to be gone before hold() places the item.
    // It is put back once both items are placed.
    shovel->inventoryFrame = nullptr;
    InventoryItem* first = hold("tools/shovel", 1, kNone, -1);
    InventoryItem* second = hold("tools/hammer", 1, kNone, -1);
    shovel->inventoryFrame = icon;
    EXPECT_EQ(int32_t(first->getContainer()), kHotbar);
    EXPECT_EQ(first->getSlot(), 0);
    EXPECT_EQ(int32_t(second->getContainer()), kHotbar);
    EXPECT_EQ(second->getSlot(), 1) << "slot 0 is taken by the item without an icon";
}

TEST_F(InventoryItemTest, AnAccessoryBeyondTheUsableSlotsGoesToTheHotbar)
{
    player->setSkill("stamina", 1);
    ASSERT_EQ(player->getAccessorySlotCount(), 6);
    // Icons of worn items fill the six usable slots.
    ax::RetainedVector<InventoryItem> worn;
    for (int64_t slot = 0; slot < 6; ++slot) {
        // These items are created directly and not through hold(), so this vector is what keeps
        // them alive while their icons sit in the slots.
        worn.pushBack(InventoryItem::create(item("base/stone"), 1, InventoryContainer(kAccessories), slot));
        accessories->placeItem(kelvor::InventoryItemSprite::create(worn.back()), slot, 0);
    }
    // The container has more slots than the player may use: the first free one is 6, but only 0 to
    // 5 are usable, so the jetpack has to go elsewhere.
    ASSERT_EQ(accessories->findFreeSlot(0), 6);
    sink.clear();
    InventoryItem* jetpack = hold("accessories/jetpack", 1, kNone, -1);
    EXPECT_EQ(int32_t(jetpack->getContainer()), kHotbar);
    ASSERT_EQ(moves().size(), 1u);
    expectMove(moves()[0], 121, "h", 0);
}

TEST_F(InventoryItemTest, MovesReportOnlyRealChangesOutsideTheInventory)
{
    InventoryItem* shovel = hold("tools/shovel", 3, kHotbar, 2);
    sink.clear();
    shovel->setContainer(InventoryContainer(kHotbar), 2, 0);
    EXPECT_TRUE(moves().empty()) << "nothing changed";
    shovel->setContainer(InventoryContainer(kHotbar), 5, 0);
    EXPECT_EQ(shovel->getSlot(), 5);
    ASSERT_EQ(moves().size(), 1u);
    expectMove(moves()[0], 101, "h", 5);

    shovel->setContainer(InventoryContainer(kInventory), 0, 0);
    // Applies the pending sort, which decides the shovel's slot in the inventory; the slot is read
    // only after that.
    player->applyPendingInventoryChanges();
    int64_t sorted = shovel->getSlot();
    sink.clear();
    // Any slot other than the sorted one would do here; the request is ignored.
    shovel->setContainer(InventoryContainer(kInventory), sorted + 7, 0);
    EXPECT_EQ(shovel->getSlot(), sorted) << "the inventory's order is the client's own";
    EXPECT_TRUE(moves().empty());

    shovel->setContainer(InventoryContainer(kEquipment), 1, 0);
    EXPECT_EQ(int32_t(shovel->getContainer()), kEquipment);
    EXPECT_TRUE(moves().empty()) << "only the server sets container 5";

    // Emptying the item takes it out of its container, and from then on setContainer() has no
    // effect on it.
    shovel->setQuantity(0);
    EXPECT_EQ(int32_t(shovel->getContainer()), kNone);
    shovel->setContainer(InventoryContainer(kHotbar), 1, 0);
    EXPECT_EQ(int32_t(shovel->getContainer()), kNone) << "an empty item does not move";
    EXPECT_TRUE(moves().empty());
}

TEST_F(InventoryItemTest, AnEmptiedItemLeavesItsContainer)
{
    InventoryItem* shovel = hold("tools/shovel", 3, kHotbar, 4);
    // 101 is the shovel's item code, under which both the icon and the inventory entry are found.
    kelvor::InventoryItemSprite* sprite = gui->getItemSprite(101);
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(hotbar->itemAtSlot(4, 0), sprite);
    shovel->setQuantity(0);
    EXPECT_EQ(hotbar->itemAtSlot(4, 0), nullptr);
    // The icon is detached from the scene as well as removed from its slot.
    EXPECT_EQ(sprite->getParent(), nullptr);
    EXPECT_EQ(player->getInventoryItem(101), shovel) << "the entry stays";
}

TEST_F(InventoryItemTest, AnInventoryHeldAgainAfterAResetGetsFreshIcons)
{
    hold("tools/shovel", 3, kHotbar, 4);
    player->reset();
    // Lets go of the first item and its icon, so an icon still remembered for code 101 would
    // belong to an item that is gone.
    drainAutoreleased();
    InventoryItem* again = hold("tools/shovel", 5, kHotbar, 4);
    kelvor::InventoryItemSprite* sprite = gui->getItemSprite(101);
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->getInventoryItem(), again);
    EXPECT_EQ(hotbar->itemAtSlot(4, 0), sprite);
    // Exactly one child: the earlier icon has not stayed behind underneath the new one.
    EXPECT_EQ(hotbar->getItemsNode()->getChildrenCount(), 1u);
}

}
