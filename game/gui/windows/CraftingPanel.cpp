/*
 * Builds the recipe grid of the crafting window from the configured crafting groups. The first
 * onEnter with a current display runs build, which creates the grid, sizes the parchment from it,
 * adds the headings and then fills the tabs through placeRecipes. Group order ties everything
 * together: the same index selects a tab's icon, its title and its recipes.
 */
#include "gui/windows/CraftingPanel.h"

#include <string>
#include <vector>

#include "2d/sprites/Sprite.h"
#include "gui/items/CraftingContainer.h"
#include "gui/items/CraftingItemSprite.h"
#include "gui/GameGui.h"
#include "gui/MultiLabel.h"
#include "base/ValueHelpers.h"
#include "world/GameConfig.h"
#include "world/definitions/DefinitionReader.h"
#include "world/definitions/Item.h"
#include "world/definitions/Recipe.h"

namespace kelvor {

namespace {

const ax::Color3B kHeadingTint(255, 220, 10);
constexpr float kHeadingScale = 0.8f;

const ax::ValueMap& groupOf(const ax::Value& entry)
{
    // An entry that is not a map is read as an empty group instead of being dropped, so later
    // groups keep their tab numbers.
    return entry.getType() == ax::Value::Type::MAP ? entry.asValueMap() : DefinitionReader::emptyMap;
}

ax::Sprite* parchment(const ax::Size& size)
{
    ax::Sprite* sheet = ax::Sprite::createWithSpriteFrameName("panels/parchment");
    if (!sheet)
        return nullptr;
    // Only the middle ninth stretches in both directions, so the corners keep their size when the
    // sheet is fitted to the grid.
    sheet->setCenterRectNormalized(ax::Rect(1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f));
    sheet->setContentSize(size);
    sheet->setAnchorPoint(ax::Vec2(0.0f, 0.0f));
    return sheet;
}

}

CraftingPanel* CraftingPanel::create()
{
    auto* panel = new CraftingPanel();
    panel->init();
    panel->autorelease();
    return panel;
}

void CraftingPanel::onEnter()
{
    // Without a current display nothing is built and built stays false, so a later entry into the
    // scene tries again.
    Node::onEnter();
    // Built for the display that shows it.
    if (!built && GameGui::getCurrent())
        build(GameGui::getCurrent());
}

void CraftingPanel::build(GameGui* gui)
{
    GameConfig* config = GameConfig::getCurrent();
    ax::ValueVector groups = config ? config->getCraftingCategories() : ax::ValueVector();
    std::vector<std::string> icons;
    std::vector<std::string> titles;
    for (const ax::Value& entry : groups) {
        icons.push_back(ax_util::getString(groupOf(entry), "icon", ""));
        titles.push_back(ax_util::upperFirst(ax_util::getString(groupOf(entry), "name", "unknown")));
    }
    const float pad = gui->getWindowPadding();
    container = CraftingContainer::create(gui, gui->getCraftingColumns(), gui->getCraftingRows());
    container->setShowsSlotFrames(false);
    container->setPosition(ax::Vec2(pad + 17.0f, pad + 26.0f));
    container->setAnchorPoint(ax::Vec2(0.0f, 0.0f));
    container->setAutoPageCount(true);
    container->setTabNames(icons);
    // The titles are captured by copy because the local vector is gone when a tab is picked later.
    // The null check covers calls made before groupTitle exists further down.
    container->onTabChanged = [this, titles](int64_t tab) {
        if (groupTitle && tab >= 0 && size_t(tab) < titles.size())
            groupTitle->setString(titles[size_t(tab)]);
    };
    container->updateLayout();
    addChildWithZOrder(container, 1);
    gui->registerContainer(1, container);

    // Read after updateLayout, since the sheet and the headings above it are measured from the
    // laid-out grid.
    const ax::Size& grid = container->getContentSize();
    float top = pad;
    if (ax::Sprite* sheet = parchment(ax::Size(grid.width + 30.0f, grid.height + 56.0f))) {
        sheet->setPosition(ax::Vec2(pad, pad));
        addChildWithZOrder(sheet, 0);
        top = pad + sheet->getContentSize().height;
    }
    MultiLabel* heading = MultiLabel::create(kFont, "Crafting:");
    // The grid opens on its first tab, so the title names that tab from the start.
    groupTitle = MultiLabel::create(kFont, titles.empty() ? "Construction" : titles.front());
    if (heading && groupTitle) {
        heading->setScale(kHeadingScale);
        heading->setColor(kHeadingTint);
        heading->setAnchorPoint(ax::Vec2(0.0f, 0.0f));
        heading->setPosition(ax::Vec2(pad + 32.0f, top + 3.0f));
        addChild(heading);
        groupTitle->setScale(kHeadingScale);
        groupTitle->setAnchorPoint(ax::Vec2(0.0f, 0.0f));
        // The content width is unscaled, so it is multiplied by the heading's scale to find where
        // the drawn text ends: 200 wide puts the title 160 + 10 to the right of the heading.
        groupTitle->setPosition(ax::Vec2(heading->getPositionX() + heading->getContentSize().width * kHeadingScale + 10.0f,
            heading->getPositionY()));
        addChild(groupTitle);
    }
    placeRecipes(groups);
    container->indexIngredients();
    // What the player already holds when the window is first shown counts at once.
    container->updateAllCraftable();
    built = true;
}

void CraftingPanel::placeRecipes(const ax::ValueVector& groups)
{
    GameConfig* config = GameConfig::getCurrent();
    for (size_t group = 0; group < groups.size(); ++group) {
        int64_t slot = 0;
        for (const ax::Value& name : ax_util::getValueVector(groupOf(groups[group]), "items", DefinitionReader::emptyList)) {
            Item* item = DefinitionReader::isScalar(name) && config ? config->getItemByName(name.asString()) : nullptr;
            Recipe* recipe = item && !item->ingredients.empty() ? Recipe::create(item) : nullptr;
            CraftingItemSprite* icon = recipe ? CraftingItemSprite::create(recipe, true) : nullptr;
            if (!icon)
                continue;
            // The slot advances only for icons that were made, so unknown names and items without
            // ingredients leave no gaps. Slots count on across pages: in a 6 × 6 grid the 37th
            // icon gets slot 36, the first of the second page.
            container->placeItem(icon, slot++, int64_t(group));
        }
    }
}

}
