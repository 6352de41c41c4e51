/*
 * Enters the inventory and crafting panels by hand, outside a scene, and checks their tabs,
 * titles, slots and lit recipe icons. The containers are also looked up in gui by number, to see
 * that the panels registered them there. A recipe icon is lit or dimmed when an event about items
 * or skills arrives, and once as the panel is entered, so the tests control which events are sent
 * and whether the zone is active. Panels stay in entered until tear-down.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/Director.h"
#include "base/events/EventDispatcher.h"
#include "gui/items/CraftingContainer.h"
#include "gui/items/CraftingItemSprite.h"
#include "gui/windows/CraftingPanel.h"
#include "gui/GameGui.h"
#include "gui/windows/InventoryPanel.h"
#include "gui/items/ItemContainer.h"
#include "gui/MultiLabel.h"
#include "renderer/Renderer.h"
#include "support/InventoryHarness.h"
#include "world/Player.h"
#include "world/WorldZone.h"
#include "world/definitions/Item.h"
#include "world/definitions/Recipe.h"

namespace {

using kelvor::CraftingItemSprite;
using kelvor::CraftingPanel;
using kelvor::InventoryPanel;

class ItemPanelsTest : public kelvor::test::InventoryHarness {
protected:
    void TearDown() override
    {
        // Panels must leave while the gui and player of the harness still exist, so the base
        // tear-down comes last. Clearing the vector drops the references that kept them alive.
        for (ax::Node* panel : entered)
            panel->onExit();
        entered.clear();
        InventoryHarness::TearDown();
    }

    template <typename Panel>
    Panel* enter()
    {
        Panel* panel = Panel::create();
        // The size is set before onEnter, so anything laid out on entering already has it. The
        // vector then retains the panel, which has no parent to hold it.
        panel->setContentSize(ax::Size(500.0f, 693.0f));
        panel->onEnter();
        entered.pushBack(panel);
        return panel;
    }

    CraftingItemSprite* icon(CraftingPanel* panel, const char* product)
    {
        for (ax::Node* child : panel->getContainer()->getItemsNode()->getChildren()) {
            // The cast relies on the items node holding nothing but recipe icons. Icons are
            // matched by the address of their item definition, and a miss is recorded as a failure
            // before null is returned.
            auto* sprite = static_cast<CraftingItemSprite*>(child);
            if (sprite->getRecipe()->item == item(product))
                return sprite;
        }
        ADD_FAILURE() << "no icon for " << product;
        return nullptr;
    }

    void post(std::string_view event, void* data)
    {
        // Listeners run inside this call, so a test can check their effect on the next line. The
        // data is the item that changed, or null when none is named.
        ax::Director::getInstance()->getEventDispatcher()->dispatchCustomEvent(event, data);
    }

    ax::RetainedVector<ax::Node> entered;
};

TEST_F(ItemPanelsTest, TheInventoryShowsTheLastCategoryOnlyToAdministrators)
{
    // The fixture lists four categories.
    InventoryPanel* panel = enter<InventoryPanel>();
    ASSERT_NE(panel->getInventory()->getTabsBar(), nullptr);
    EXPECT_EQ(panel->getInventory()->getTabsBar()->getTabs().size(), 3u);
    EXPECT_EQ(gui->getItemContainer(2), panel->getInventory());
    EXPECT_EQ(panel->getGroupTitle()->getSourceText(), "Blocks") << "the first tab's category";
    // Called the way the tab bar would call its delegate, with the index of the tab: 2 is the
    // third category.
    panel->getInventory()->tabsBarDidSelectTab(panel->getInventory()->getTabsBar(), 2);
    EXPECT_EQ(panel->getGroupTitle()->getSourceText(), "Tools");

    ax::ValueMap admin;
    admin["admin"] = ax::Value(true);
    player->readAdminFlag(admin);
    // A second panel is entered after the flag is set, and its tabs are counted rather than those
    // of the first one, which was built for an ordinary player.
    InventoryPanel* adminPanel = enter<InventoryPanel>();
    EXPECT_EQ(adminPanel->getInventory()->getTabsBar()->getTabs().size(), 4u);
    adminPanel->getInventory()->tabsBarDidSelectTab(adminPanel->getInventory()->getTabsBar(), 3);
    EXPECT_EQ(adminPanel->getGroupTitle()->getSourceText(), "Unknown") << "an entry that is not a map";
}

TEST_F(ItemPanelsTest, TheAccessoriesRowAlwaysHasTwentySlotsOnFourPages)
{
    InventoryPanel* panel = enter<InventoryPanel>();
    kelvor::ItemContainer* row = panel->getAccessories();
    EXPECT_EQ(gui->getItemContainer(4), row);
    EXPECT_EQ(row->getCapacity(), 20);
    ax::Renderer* renderer = ax::Director::getInstance()->getRenderer();
    // The pages bar is examined after one visit, which lays the row out; render then empties the
    // queue of drawing commands. Twenty slots on four pages make five per page.
    row->visit(renderer, ax::Mat4::IDENTITY, 0);
    renderer->render();
    ASSERT_NE(row->getPagesBar(), nullptr);
    EXPECT_TRUE(row->getPagesBar()->isVisible());
    EXPECT_EQ(row->getPagesBar()->getTabs().size(), 4u);
    EXPECT_TRUE(row->acceptsDrops());
}

TEST_F(ItemPanelsTest, RecipeIconsFollowTheirIngredientsAndSkills)
{
    CraftingPanel* panel = enter<CraftingPanel>();
    kelvor::CraftingContainer* grid = panel->getContainer();
    EXPECT_EQ(gui->getItemContainer(1), grid);
    EXPECT_FALSE(grid->acceptsDrops());
    ASSERT_NE(grid->getTabsBar(), nullptr);
    EXPECT_EQ(grid->getTabsBar()->getTabs().size(), 2u) << "the crafting groups";
    // Building: workbench and brick (unknown names and items without ingredients leave no gap).
    CraftingItemSprite* workbench = icon(panel, "building/workbench");
    CraftingItemSprite* brick = icon(panel, "building/brick");
    CraftingItemSprite* pistol = icon(panel, "tools/pistol");
    EXPECT_EQ(workbench->getSlot(), 0);
    EXPECT_EQ(brick->getSlot(), 1);
    EXPECT_EQ(pistol->getTab(), 1);
    EXPECT_EQ(panel->getGroupTitle()->getSourceText(), "Building") << "the first tab's group";

    // Held quietly: no event yet, so nothing is lit.
    zone->leave();
    // With the zone left, setting a count sends no event, unlike the same call after zone->enter
    // further down.
    player->setInventoryItem(item("base/earth"), 3, kelvor::InventoryContainer::Inventory, 0);
    player->setInventoryItem(item("gems/diamond"), 1, kelvor::InventoryContainer::Inventory, 0);
    player->setInventoryItem(item("base/stone"), 1, kelvor::InventoryContainer::Inventory, 0);
    EXPECT_FALSE(workbench->isCraftable());
    post("inventoryDidChange", item("accessories/charm"));
    EXPECT_FALSE(workbench->isCraftable()) << "no recipe takes the charm";
    // An item event rechecks the recipes that take that item. The pistol's diamond and stone are
    // already held, but neither is named here, so it stays dark.
    post("inventoryDidChange", item("base/earth"));
    EXPECT_TRUE(workbench->isCraftable());
    EXPECT_FALSE(pistol->isCraftable()) << "only the recipes taking earth";
    post("playerSkillDidChange", nullptr);
    EXPECT_FALSE(pistol->isCraftable()) << "skills count only in an active zone";
    zone->enter();
    post("playerSkillDidChange", nullptr);
    EXPECT_TRUE(pistol->isCraftable());
    // A count of 0 takes the stone away. The zone is active again, so this call sends its own
    // event and the pistol goes dark without a post.
    player->setInventoryItem(item("base/stone"), 0, kelvor::InventoryContainer::Inventory, 0);
    EXPECT_FALSE(pistol->isCraftable()) << "the count's own event";
    // A null item names no ingredient. The workbench must stay lit after it, since the three earth
    // are still held.
    post("inventoryDidChange", nullptr);
    EXPECT_TRUE(workbench->isCraftable());

    grid->tabsBarDidSelectTab(grid->getTabsBar(), 1);
    EXPECT_EQ(panel->getGroupTitle()->getSourceText(), "Tools");
}

TEST_F(ItemPanelsTest, RecipesTheHeldItemsAlreadyAllowAreLitWhenThePanelIsFirstShown)
{
    // Held before the panel exists, so no event can reach it; the workbench can be lit only by the
    // panel's own check. The pistol lacks its ingredients and stays dark.
    player->setInventoryItem(item("base/earth"), 3, kelvor::InventoryContainer::Inventory, 0);
    CraftingPanel* panel = enter<CraftingPanel>();
    EXPECT_TRUE(icon(panel, "building/workbench")->isCraftable());
    EXPECT_FALSE(icon(panel, "tools/pistol")->isCraftable());
}

}
