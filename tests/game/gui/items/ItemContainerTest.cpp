/*
 * Checks a grid of item slots spread over tabs and pages: its measures, hit tests, paging and what
 * it shows. grid() and place() build a container outside the scene and put stone icons into it,
 * and visit() stands in for a frame. Choosing a tab or page takes effect on the icons at once,
 * while the pages bar and the slot frames are checked after a visit. Slots count on through the
 * pages of a tab, row by row from the top left.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "2d/sprites/Sprite.h"
#include "2d/sprites/SpriteFrame.h"
#include "2d/sprites/SpriteFrameCache.h"
#include "base/Director.h"
#include "base/RetainedVector.h"
#include "renderer/Renderer.h"
#include "gui/items/InventoryItemSprite.h"
#include "gui/items/ItemContainer.h"
#include "support/InventoryHarness.h"
#include "world/InventoryItem.h"

namespace {

using kelvor::InventoryItem;
using kelvor::InventoryItemSprite;
using kelvor::ItemContainer;

class ItemContainerTest : public kelvor::test::InventoryHarness {
protected:
    // Nothing else would lay the container out, because it is not part of a running scene.
    ItemContainer* grid(int32_t columns, int32_t rows)
    {
        ItemContainer* made = ItemContainer::create(gui, columns, rows);
        made->updateLayout();
        return made;
    }

    // An icon of a stone held elsewhere, placed at the slot and tab.
    InventoryItemSprite* place(ItemContainer* container, int64_t slot, int64_t tab = 0)
    {
        // The list holds a reference to each stone, so an item outlives the sprite that shows it.
        held.pushBack(InventoryItem::create(item("base/stone"), 1, kelvor::InventoryContainer::Inventory, slot));
        InventoryItemSprite* sprite = InventoryItemSprite::create(held.back());
        container->placeItem(sprite, slot, tab);
        return sprite;
    }

    // One visit whose commands are drawn, so none outlives the nodes that queued it.
    static void visit(ItemContainer* container)
    {
        ax::Renderer* renderer = ax::Director::getInstance()->getRenderer();
        container->visit(renderer, ax::Mat4::IDENTITY, 0);
        renderer->render();
    }

    ax::RetainedVector<InventoryItem> held;
};

TEST_F(ItemContainerTest, TheInventoryGridMeasuresItsSlotsAndScalesItsItems)
{
    ItemContainer* inventory = grid(6, 4);
    // A slot is 70 wide with a gap of 2: six columns take 6 × 70 + 5 × 2 = 430, and four rows take
    // 4 × 70 + 3 × 2 = 286.
    EXPECT_FLOAT_EQ(inventory->getGridWidth(), 430.0f);
    EXPECT_FLOAT_EQ(inventory->getGridHeight(), 286.0f);
    EXPECT_EQ(inventory->getSlotSprites().size(), 24u);
    InventoryItemSprite* sprite = place(inventory, 7);
    // The slot's enlargement from 68 to 70 also applies to the item, on top of the item's own
    // factor of 0.725.
    EXPECT_FLOAT_EQ(sprite->getScale(), 70.0f / 68.0f * 0.725f);
    // Slot 7: column 1 of row 1.
    EXPECT_EQ(sprite->getPosition(), ax::Vec2(1.5f * 70.0f + 2.0f, 286.0f - (1.5f * 70.0f + 2.0f)));
}

TEST_F(ItemContainerTest, HitTestsUseTheRowAndColumnOffsets)
{
    ItemContainer* inventory = grid(6, 4);
    // One slot of 70 plus the gap of 2, the step from one column or row to the next.
    const float pitch = 72.0f;
    const float top = 286.0f;
    struct Case {
        ax::Vec2 point;
        int64_t slot;
    };
    // Row 2 starts 144 below the top. The first point is 146.4 below it and still counts as row 1,
    // slot 9; the second, 154 below it, gives slot 15. Points one unit inside the left or top edge
    // hit no slot, and neither does x = 431, beyond the width of 430.
    const Case cases[] = {
        // 1.2 × spacing below the top edge of row 2 lies in row 1; right of column 3's left edge, column 3.
        {{3 * pitch + 2.4f, top - 2 * pitch - 2.4f}, 1 * 6 + 3},
        {{3 * pitch + 2.4f, top - 2 * pitch - 10.0f}, 2 * 6 + 3},
        {{35.0f, top - 35.0f}, 0},
        {{1.0f, 100.0f}, -1},
        {{100.0f, top - 1.0f}, -1},
        {{431.0f, 100.0f}, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(inventory->slotAtPoint(c.point), c.slot) << c.point.x << ", " << c.point.y;
    // The stone is in slot 9, so the first point finds it and the second, in slot 15, finds
    // nothing.
    InventoryItemSprite* sprite = place(inventory, 9);
    EXPECT_EQ(inventory->itemAtPoint(cases[0].point), sprite);
    EXPECT_EQ(inventory->itemAtPoint(cases[1].point), nullptr);
}

TEST_F(ItemContainerTest, AutomaticPagesFollowTheHighestSlotOfTheSelectedTab)
{
    ItemContainer* inventory = grid(6, 4);
    inventory->setAutoPageCount(true);
    EXPECT_EQ(inventory->getPageCount(), 1) << "an empty tab has one page";
    // The pages bar is brought up to date during a visit, so it is read only after one.
    visit(inventory);
    ASSERT_NE(inventory->getPagesBar(), nullptr);
    EXPECT_FALSE(inventory->getPagesBar()->isVisible());

    // Six by four slots make 24 to a page, so slots 0 to 23 fill page 0 and slot 24 is the first
    // of page 1.
    InventoryItemSprite* sprite = place(inventory, 24);
    EXPECT_EQ(inventory->getPageCount(), 2);
    EXPECT_FALSE(sprite->isVisible()) << "it lies on page 1";
    visit(inventory);
    EXPECT_TRUE(inventory->getPagesBar()->isVisible());
    EXPECT_EQ(inventory->getPagesBar()->getTabs().size(), 2u);
    inventory->selectPage(1);
    EXPECT_TRUE(sprite->isVisible());

    // Slot 70 would need three pages, but it is in tab 1 while tab 0 is selected.
    place(inventory, 70, 1);
    EXPECT_EQ(inventory->getPageCount(), 2) << "other tabs do not count";
    // Without the stone in slot 24 the tab is empty and falls back to one page. The sprite is not
    // used after this.
    inventory->removeItem(sprite, true);
    EXPECT_EQ(inventory->getPageCount(), 1);
    // The visit also moves the selection off page 1, which no longer exists.
    visit(inventory);
    EXPECT_FALSE(inventory->getPagesBar()->isVisible());
    EXPECT_EQ(inventory->getCurrentPage(), 0) << "the page shown went away";
}

TEST_F(ItemContainerTest, TheFreeSlotIsTheFirstGapOfTheTab)
{
    struct Case {
        std::vector<int64_t> taken;
        int32_t columns;
        int64_t free;
    };
    // Each case gives the taken slots, the columns of a single row and the expected slot. With 0,
    // 1 and 3 taken the gap at 2 comes first; three taken of three columns leave none, which gives
    // -1.
    const Case cases[] = {{{0, 1, 3}, 6, 2}, {{0, 1, 2}, 3, -1}, {{}, 6, 0}, {{1, 2}, 6, 0}, {{0, 1, 2}, 6, 3}};
    for (const Case& c : cases) {
        ItemContainer* container = grid(c.columns, 1);
        for (int64_t slot : c.taken)
            place(container, slot);
        // A stone in slot 0 of another tab must not count, which shows in the two cases where slot
        // 0 of tab 0 is free.
        place(container, 0, 1);
        EXPECT_EQ(container->findFreeSlot(0), c.free) << c.taken.size() << " taken of " << c.columns;
    }
}

TEST_F(ItemContainerTest, OnlyANewTabOrPageChangesWhatIsShown)
{
    ItemContainer* inventory = ItemContainer::create(gui, 6, 4);
    inventory->setTabNames({"inventory/tabs/square/regular", "inventory/tabs/square/regular", "inventory/unknown"});
    inventory->setPageCount(2);
    inventory->updateLayout();
    std::vector<int64_t> changes;
    inventory->onTabChanged = [&changes](int64_t tab) { changes.push_back(tab); };
    InventoryItemSprite* first = place(inventory, 0, 0);
    InventoryItemSprite* second = place(inventory, 0, 1);
    EXPECT_TRUE(first->isVisible());
    EXPECT_FALSE(second->isVisible());

    ASSERT_NE(inventory->getTabsBar(), nullptr);
    // Choosing the tab or page already shown must do nothing, because the bar reports its
    // selection again each time it rebuilds.
    inventory->tabsBarDidSelectTab(inventory->getTabsBar(), 0);
    inventory->selectPage(0);
    EXPECT_TRUE(changes.empty());

    // The call comes as if from the bar, and the container passes the choice back so that the
    // bar's own index agrees.
    inventory->tabsBarDidSelectTab(inventory->getTabsBar(), 1);
    EXPECT_EQ(changes, std::vector<int64_t>{1});
    EXPECT_EQ(inventory->getTabsBar()->getSelectedIndex(), 1);
    EXPECT_FALSE(first->isVisible());
    EXPECT_TRUE(second->isVisible());

    // Both stones are in slot 0 of their tabs and so on page 0; turning the page hides the second.
    inventory->selectPage(1);
    EXPECT_EQ(inventory->getCurrentPage(), 1);
    EXPECT_FALSE(second->isVisible());
    inventory->tabsBarDidSelectTab(inventory->getTabsBar(), 0);
    EXPECT_EQ(inventory->getCurrentPage(), 0) << "a new tab starts on its first page";
    EXPECT_TRUE(first->isVisible());
    // There are three tabs, so index 7 is ignored and the list keeps its two entries.
    inventory->tabsBarDidSelectTab(inventory->getTabsBar(), 7);
    EXPECT_EQ(changes, (std::vector<int64_t>{1, 0}));
}

TEST_F(ItemContainerTest, ASlotFrameShowsOnlyOnItsPage)
{
    ItemContainer* row = ItemContainer::create(gui, 5, 1);
    row->setPageCount(4);
    row->updateLayout();
    // Five slots on each of four pages.
    EXPECT_EQ(row->getCapacity(), 20);
    // Slot 7 is on page 7 / 5 = 1, in column 7 % 5 = 2. The five slot sprites serve each page in
    // turn, so sprite 2 must take this look on page 1 only and be plain white on page 0.
    row->setSlotFrame(7, "inventory-slot-faded", ax::Color3B(120, 255, 120));
    visit(row);
    const std::vector<ax::Sprite*>& slots = row->getSlotSprites();
    ASSERT_EQ(slots.size(), 5u);
    EXPECT_EQ(slots[2]->getColor(), ax::Color3B::WHITE) << "page 0";
    row->selectPage(1);
    visit(row);
    EXPECT_EQ(slots[2]->getColor(), ax::Color3B(120, 255, 120));
    EXPECT_TRUE(slots[2]->isFrameDisplayed(ax::SpriteFrameCache::getInstance()->findFrame("inventory-slot-faded")));
    // The neighbour, slot 6 on this page, has no frame of its own and stays white.
    EXPECT_EQ(slots[1]->getColor(), ax::Color3B::WHITE);
}

}
