/*
 * Drives the zone's display with synthetic touches and checks how its item containers react to
 * drags, clicks, paging, tooltips and leaving the zone. The fixture registers the hotbar under 3
 * and a test grid under 2, and the tests place items through hold with those same numbers.
 * Gestures pass through the director's event dispatcher with one shared Touch, so the display's
 * own listeners handle them. Results are read back from the item models, the containers' sprites
 * and the recorded moves.
 */
#include <gtest/gtest.h>

#include "2d/sprites/Sprite.h"
#include "2d/sprites/SpriteBatchNode.h"
#include "2d/sprites/SpriteFrameCache.h"
#include "base/Director.h"
#include "renderer/Renderer.h"
#include "base/events/EventDispatcher.h"
#include "base/events/EventTouch.h"
#include "base/events/Touch.h"
#include "gui/items/CraftingContainer.h"
#include "gui/GameGui.h"
#include "gui/items/IconBar.h"
#include "gui/items/InventoryItemSprite.h"
#include "gui/items/ItemContainer.h"
#include "gui/Panel.h"
#include "support/InventoryHarness.h"
#include "base/GameEvents.h"
#include "world/InventoryItem.h"
#include "world/Player.h"
#include "world/definitions/Item.h"

namespace kelvor::test {

namespace {

// The zone's own display on the scene's touch dispatch, with its hotbar registered again and a plain
// 6 × 4 inventory grid at the left of the window.
class GameGuiItemsTest : public InventoryHarness {
protected:
    void SetUp() override
    {
        InventoryHarness::SetUp();
        gui->registerContainer(3, gui->getHotbar());
        inventory = ItemContainer::create(gui, 6, 4);
        inventory->setAnchorPoint(ax::Vec2());
        // Its top row lies near the bottom edge, where a tooltip must open above.
        inventory->setPosition(ax::Vec2(100.0f, -236.0f));
        inventory->updateLayout();
        gui->addChild(inventory);
        // The window's inventory panel registers its own grids as it enters.
        gui->onEnter();
        // Registered after onEnter, this grid is the one that stays under 2; registered earlier,
        // it could be replaced by a panel grid.
        gui->registerContainer(2, inventory);
        // A new Touch starts with a reference count of one, which the fixture owns until TearDown
        // releases it.
        finger = new ax::Touch();
    }

    void TearDown() override
    {
        finger->release();
        gui->onExit();
        InventoryHarness::TearDown();
    }

    // The world point of an in-page slot.
    static ax::Vec2 slotPoint(ItemContainer* container, int64_t slot)
    {
        // Slot centres are in the slot batch's space, so the conversion starts from that batch and
        // not from the container.
        return container->getSlotBatch()->convertToWorldSpace(container->slotCenter(slot));
    }
    void touch(ax::EventTouch::EventCode code, const ax::Vec2& point)
    {
        // Touch points count y downwards from the top, while the tests use world points with y
        // upwards, so y is flipped: with a window height of 864, a world y of 854 becomes 10.
        finger->setTouchPoint(0, point.x, kWindowHeight - point.y);
        ax::EventTouch event;
        event.setEventCode(code);
        event.addTouch(finger);
        director->getEventDispatcher()->dispatchEvent(&event);
    }
    // Plays a whole gesture in one call. The last move already lies on the target, so the release
    // happens where the drag last was.
    void drag(const ax::Vec2& from, const ax::Vec2& to)
    {
        touch(ax::EventTouch::EventCode::BEGAN, from);
        touch(ax::EventTouch::EventCode::MOVED, (from + to) * 0.5f);
        touch(ax::EventTouch::EventCode::MOVED, to);
        touch(ax::EventTouch::EventCode::ENDED, to);
    }

    ItemContainer* inventory = nullptr;
    ax::Touch* finger = nullptr;
};

TEST_F(GameGuiItemsTest, TheHotbarHangsFromTheTopRightMargin)
{
    const ax::Rect box = gui->getHotbar()->getBoundingBox();
    // Both edges lie 10 inside a 1536 by 864 window: 1536 - 10 = 1526 and 864 - 10 = 854.
    EXPECT_FLOAT_EQ(box.getMaxX(), 1526.0f);
    EXPECT_FLOAT_EQ(box.getMaxY(), 854.0f);
    EXPECT_FLOAT_EQ(gui->getWindowPosition(true).x, box.getMinX());
    EXPECT_TRUE(gui->isPointOverHud(slotPoint(gui->getHotbar(), 9)));
}

TEST_F(GameGuiItemsTest, TheSelectedHotbarSlotShowsTheHighlightedFrame)
{
    player->selectHotbarSlot(3);
    // The cache hands out the shared frame object, so comparing pointers is enough to tell which
    // frame a slot shows. The loop also fails if a slot other than 3 is highlighted.
    ax::SpriteFrame* highlighted = ax::SpriteFrameCache::getInstance()->findFrame("inventory-slot-highlighted");
    ASSERT_NE(highlighted, nullptr);
    const auto& slots = gui->getHotbar()->getSlotSprites();
    ASSERT_EQ(slots.size(), 10u);
    for (size_t i = 0; i < slots.size(); ++i)
        EXPECT_EQ(slots[i]->getSpriteFrame() == highlighted, i == 3) << i;
}

TEST_F(GameGuiItemsTest, AHotbarItemDroppedOnAnOccupiedInventorySlotSwapsWithIt)
{
    InventoryItem* pick = hold("tools/pickaxe", 1, 3, 0);
    InventoryItem* earth = hold("ground/earth", 20, 2, 5);
    ASSERT_EQ(earth->getContainer(), InventoryContainer::Inventory);
    ASSERT_EQ(earth->getTab(), 0) << "the plain grid shows tab 0";
    // Clears what placing the two items recorded, so that the check on moves() sees only what the
    // drag caused.
    sink.clear();
    // The inventory keeps its tab sorted: the earth sits where sorting put it.
    drag(slotPoint(gui->getHotbar(), 0), slotPoint(inventory, earth->getSlot()));
    EXPECT_EQ(pick->getContainer(), InventoryContainer::Inventory);
    EXPECT_EQ(earth->getContainer(), InventoryContainer::Hotbar);
    EXPECT_EQ(earth->getSlot(), 0);
    EXPECT_FALSE(moves().empty()) << "the moves are reported";
    EXPECT_EQ(gui->getDraggedSprite(), nullptr);
    EXPECT_FALSE(gui->isDragging());
    EXPECT_EQ(gui->getDragLayer()->getChildrenCount(), 0u);
}

TEST_F(GameGuiItemsTest, AnInventoryItemDroppedOnAnotherInventorySlotStaysWhereItWas)
{
    InventoryItem* earth = hold("ground/earth", 20, 2, 5);
    const int64_t slot = earth->getSlot();
    sink.clear();
    // In a grid of 24 slots, a target 7 further on is a different slot and still exists as long as
    // the earth sits at slot 16 or lower.
    drag(slotPoint(inventory, slot), slotPoint(inventory, slot + 7));
    EXPECT_EQ(earth->getContainer(), InventoryContainer::Inventory);
    EXPECT_EQ(earth->getSlot(), slot);
    EXPECT_TRUE(moves().empty());
    EXPECT_EQ(gui->getItemSprite(earth->getItem()->code)->getItemContainer(), inventory) << "its icon went back";
}

TEST_F(GameGuiItemsTest, AClickOnAHotbarItemSelectsItsSlot)
{
    hold("tools/pickaxe", 1, 3, 6);
    // No move comes between press and release, which is what makes this a click and not a drag.
    touch(ax::EventTouch::EventCode::BEGAN, slotPoint(gui->getHotbar(), 6));
    touch(ax::EventTouch::EventCode::ENDED, slotPoint(gui->getHotbar(), 6));
    EXPECT_EQ(player->getHotbarSlot(), 6);
}

TEST_F(GameGuiItemsTest, OnceADragMovesEveryPointIsOverTheDisplayUntilItEnds)
{
    hold("tools/pickaxe", 1, 3, 0);
    // Nothing of the display covers this point at rest, so a later true can come only from the
    // drag.
    const ax::Vec2 world(700.0f, 400.0f);
    ASSERT_FALSE(gui->isPointOverHud(world));
    touch(ax::EventTouch::EventCode::BEGAN, slotPoint(gui->getHotbar(), 0));
    EXPECT_FALSE(gui->isPointOverHud(world)) << "not before it moves";
    touch(ax::EventTouch::EventCode::MOVED, world);
    EXPECT_TRUE(gui->isPointOverHud(world));
    touch(ax::EventTouch::EventCode::ENDED, world);
    EXPECT_FALSE(gui->isPointOverHud(world));
}

TEST_F(GameGuiItemsTest, UnusableAccessorySlotsAreFaded)
{
    player->setSkill("stamina", 2);
    ASSERT_EQ(player->getAccessorySlotCount(), 7);
    gui->registerContainer(4, accessories);
    gui->updateAccessorySlots();
    ASSERT_EQ(accessories->getCapacity(), 20);
    ax::SpriteFrame* faded = ax::SpriteFrameCache::getInstance()->findFrame("inventory-slot-faded");
    ASSERT_NE(faded, nullptr);
    for (int64_t page = 0; page < 4; ++page) {
        accessories->selectPage(page);
        // Each page is visited and rendered after it is selected, so the slots are read in the
        // state a drawn frame leaves them in.
        accessories->visit(director->getRenderer(), ax::Mat4::IDENTITY, 0);
        director->getRenderer()->render();
        const auto& slots = accessories->getSlotSprites();
        for (size_t i = 0; i < slots.size(); ++i) {
            // Turns the sprite's place on the page into an absolute slot, five to a page. With 7
            // usable slots, page 1 holds slots 5 to 9: the first two stay plain and 7, 8 and 9 are
            // faded.
            const int64_t slot = page * 5 + int64_t(i);
            EXPECT_EQ(slots[i]->isFrameDisplayed(faded), slot >= 7) << slot;
        }
    }
}

TEST_F(GameGuiItemsTest, TheTooltipOpensBelowAboveOrBesideItsItem)
{
    hold("tools/pickaxe", 1, 3, 0);
    const int64_t slot = hold("ground/earth", 20, 2, 20)->getSlot();
    struct Case {
        ItemContainer* container;
        int64_t slot;
        ax::Size size;
        int32_t side;
    };
    // Hotbar slot 0 sits at the top right; the inventory's top row lies at the bottom edge.
    const Case cases[] = {
        {gui->getHotbar(), 0, ax::Size(), 1},
        {inventory, slot, ax::Size(), 3},
        {inventory, slot, ax::Size(200.0f, 900.0f), 2},
    };
    for (const Case& c : cases) {
        const ax::Vec2 point = slotPoint(c.container, c.slot);
        gui->updateTooltip(point);
        ASSERT_NE(gui->getTooltipTarget(), nullptr);
        // An empty size keeps the placement updateTooltip chose. The 200 by 900 case is placed
        // again by hand: it is taller than the window, so it fits neither above nor below and must
        // go beside the item, with its tip halfway along.
        if (c.size.width > 0.0f)
            gui->placeTooltip(c.size);
        EXPECT_EQ(gui->getTooltip()->getTipSide(), c.side) << c.slot;
        if (c.side == 2) {
            EXPECT_FLOAT_EQ(gui->getTooltip()->getTipPosition(), 0.5f);
        }
        EXPECT_TRUE(gui->getTooltip()->isVisible());
    }
    gui->updateTooltip(ax::Vec2(700.0f, 400.0f));
    EXPECT_EQ(gui->getTooltipTarget(), nullptr);
    EXPECT_FALSE(gui->getTooltip()->isVisible());
}

TEST_F(GameGuiItemsTest, LeavingTheZoneEmptiesTheContainersButTheCraftingOne)
{
    auto* crafting = CraftingContainer::create(gui, 6, 6);
    crafting->updateLayout();
    gui->registerContainer(1, crafting);
    hold("tools/pickaxe", 1, 3, 0);
    hold("ground/earth", 20, 2, 3);
    InventoryItemSprite* icon = InventoryItemSprite::create(player->getInventoryItem(3));
    ASSERT_NE(icon, nullptr);
    crafting->placeItem(icon, 0, 0);
    // A drag in flight when the zone is left goes nowhere.
    touch(ax::EventTouch::EventCode::BEGAN, slotPoint(gui->getHotbar(), 0));
    // The gesture is left without an ENDED event, so leaveZone itself has to end the drag.
    touch(ax::EventTouch::EventCode::MOVED, ax::Vec2(700.0f, 400.0f));
    ASSERT_NE(gui->getDraggedSprite(), nullptr);
    gui->leaveZone();
    EXPECT_EQ(gui->getDraggedSprite(), nullptr);
    EXPECT_FALSE(gui->isDragging());
    EXPECT_EQ(gui->getHotbar()->getItemsNode()->getChildrenCount(), 0u);
    EXPECT_EQ(inventory->getItemsNode()->getChildrenCount(), 0u);
    EXPECT_EQ(crafting->getItemsNode()->getChildrenCount(), 1u);
    EXPECT_EQ(gui->getItemSprite(100), nullptr);
}

TEST_F(GameGuiItemsTest, HealthShowsInTheHearts)
{
    // The second number is the current health and the third the maximum; the first, 5, must appear
    // in neither reading.
    float change[3] = {5.0f, 2.5f, 8.0f};
    director->getEventDispatcher()->dispatchCustomEvent(GameEvents::healthDidChange, change);
    EXPECT_EQ(gui->getHealthBar()->getMaxValue(), 8.0f);
    EXPECT_EQ(gui->getHealthBar()->getValue(), 2.5f);
}

}

}
