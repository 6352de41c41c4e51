/*
 * Builds a panel holding a tabbed item grid with its headings and, above it, a row of accessory
 * slots on a dark band. Nothing is built at creation: the first time the panel enters a scene
 * while a current GameGui exists, the configured categories become tabs and the parts are stacked
 * from the bottom up. Each step hands the next the height it reached, so grid, headings and
 * accessories must be made in that order. Both item containers are registered with the GameGui,
 * and later tab changes only rewrite the group title.
 */
#include "gui/windows/InventoryPanel.h"

#include <string>
#include <vector>

#include "2d/sprites/Sprite.h"
#include "gui/GameGui.h"
#include "gui/items/ItemContainer.h"
#include "gui/MultiLabel.h"
#include "base/ValueHelpers.h"
#include "world/GameConfig.h"
#include "world/Player.h"
#include "world/definitions/DefinitionReader.h"

namespace kelvor {

namespace {

const ax::Color3B kHeadingTint(255, 220, 10);
constexpr float kHeadingScale = 0.8f;

// Anchors the label at its lower left corner, so callers position that corner. Returns null if the
// label cannot be made, which both callers check.
MultiLabel* heading(const char* text)
{
    MultiLabel* label = MultiLabel::create(InventoryPanel::kFont, text);
    if (!label)
        return nullptr;
    label->setScale(kHeadingScale);
    label->setColor(kHeadingTint);
    label->setAnchorPoint(ax::Vec2(0.0f, 0.0f));
    return label;
}

float scaledHeight(const ax::Node* node)
{
    return node ? node->getContentSize().height * node->getScaleY() : 0.0f;
}

}

InventoryPanel* InventoryPanel::create()
{
    auto* panel = new InventoryPanel();
    panel->init();
    panel->autorelease();
    return panel;
}

// Without a current GameGui the flag stays unset, so the next entry tries again; once built,
// re-entering adds nothing twice.
void InventoryPanel::onEnter()
{
    Node::onEnter();
    // Built for the display that shows it.
    if (!built && GameGui::getCurrent())
        build(GameGui::getCurrent());
}

void InventoryPanel::build(GameGui* gui)
{
    GameConfig* config = GameConfig::getCurrent();
    const ax::ValueVector& categories =
        config ? ax_util::getValueVector(config->getConfiguration(), "inventory", DefinitionReader::emptyList)
               : DefinitionReader::emptyList;
    // With five categories an administrator gets five tabs and others, or no player at all, get
    // four. The check for an empty list keeps the unsigned size() - 1 from wrapping round. The
    // choice is made once, at build time.
    Player* player = Player::getCurrent();
    // The last category is the administrators' own.
    size_t shown = player && player->isAdmin() ? categories.size() : (categories.empty() ? 0 : categories.size() - 1);
    std::vector<std::string> icons;
    std::vector<std::string> titles;
    for (size_t i = 0; i < shown; ++i) {
        // An entry that is no map still adds an icon and a title, so both lists keep the same
        // index as the tabs.
        const ax::ValueMap& category = categories[i].getType() == ax::Value::Type::MAP ? categories[i].asValueMap()
                                                                                       : DefinitionReader::emptyMap;
        icons.push_back(ax_util::getString(category, "icon", ""));
        titles.push_back(ax_util::upperFirst(ax_util::getString(category, "name", "unknown")));
    }
    const float pad = gui->getWindowPadding();
    inventory = ItemContainer::create(gui, gui->getInventoryColumns(), gui->getInventoryRows());
    inventory->setShowsSlotFrames(false);
    inventory->setPosition(ax::Vec2(pad + 17.0f, pad + 26.0f));
    inventory->setAnchorPoint(ax::Vec2(0.0f, 0.0f));
    inventory->setAutoPageCount(true);
    inventory->setTabNames(icons);
    // The callback holds its own copy of the titles, since it outlives this method.
    inventory->onTabChanged = [this, titles](int64_t tab) {
        if (groupTitle && tab >= 0 && size_t(tab) < titles.size())
            groupTitle->setString(titles[size_t(tab)]);
    };
    // The layout has to run before the grid's content size is read below for the sheet.
    inventory->updateLayout();
    addChildWithName(inventory, 1, "inventory");
    gui->registerContainer(2, inventory);

    const ax::Size& grid = inventory->getContentSize();
    float top = pad;
    if (ax::Sprite* sheet = ax::Sprite::createWithSpriteFrameName("panels/parchment")) {
        sheet->setCenterRectNormalized(ax::Rect(1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f));
        // A 400 by 300 grid gives a 430 by 356 sheet, leaving 17 to the grid's left, 13 to its
        // right, 26 below and 30 above.
        sheet->setContentSize(ax::Size(grid.width + 30.0f, grid.height + 56.0f));
        sheet->setAnchorPoint(ax::Vec2(0.0f, 0.0f));
        sheet->setPosition(ax::Vec2(pad, pad));
        addChildWithZOrder(sheet, 0);
        top = pad + sheet->getContentSize().height;
    }
    addAccessories(gui, addHeading(top, pad, titles.empty() ? "Resources" : titles.front()));
    built = true;
}

// Returns the upper edge of the heading, or top unchanged if it could not be made, so the
// accessories can be placed either way.
float InventoryPanel::addHeading(float top, float pad, const std::string& firstTitle)
{
    MultiLabel* title = heading("Inventory:");
    if (!title)
        return top;
    title->setPosition(ax::Vec2(pad + 14.0f, top + 3.0f));
    addChild(title);
    // The grid opens on its first tab, so the title names that tab from the start.
    groupTitle = MultiLabel::create(kFont, firstTitle);
    if (groupTitle) {
        groupTitle->setScale(kHeadingScale);
        groupTitle->setAnchorPoint(ax::Vec2(0.0f, 0.0f));
        groupTitle->setPosition(ax::Vec2(title->getPositionX() + title->getContentSize().width * kHeadingScale + 10.0f,
            title->getPositionY()));
        addChild(groupTitle);
    }
    return title->getPositionY() + scaledHeight(title);
}

void InventoryPanel::addAccessories(GameGui* gui, float headingTop)
{
    // The row is centred on the width the panel has at this moment, so the content size must be
    // set before the build.
    float width = getContentSize().width;
    accessories = ItemContainer::create(gui, kAccessoryColumns, 1);
    accessories->setPageCount(kAccessoryPages);
    accessories->setAnchorPoint(ax::Vec2(0.5f, 0.0f));
    accessories->setPosition(ax::Vec2(width * 0.5f, headingTop + 20.0f));
    accessories->updateLayout();
    addChildWithName(accessories, 1, "accessories");
    gui->registerContainer(4, accessories);

    const ax::Size& row = accessories->getContentSize();
    float left = accessories->getPositionX() - row.width * 0.5f;
    float rowTop = accessories->getPositionY() + row.height;
    MultiLabel* title = heading("Accessories");
    if (title) {
        title->setPosition(ax::Vec2(left, rowTop));
        addChildWithZOrder(title, 1);
    }
    ax::Sprite* band = ax::Sprite::createWithSpriteFrameName("white-33-percent");
    if (!band)
        return;
    band->setColor(ax::Color3B::BLACK);
    band->setAnchorPoint(ax::Vec2(0.5f, 0.0f));
    band->setPosition(accessories->getPosition());
    const ax::Size& size = band->getContentSize();
    // The band reaches from the row's bottom past its title: a 16 high title over a 40 high row
    // gives 60, and a 10 high frame is then scaled by 6. An empty frame keeps scale 1 instead of
    // dividing by zero.
    float bandHeight = scaledHeight(title) + row.height * accessories->getScaleY() + 4.0f;
    band->setScaleX(size.width > 0.0f ? (width - gui->getWindowPadding()) / size.width : 1.0f);
    band->setScaleY(size.height > 0.0f ? bandHeight / size.height : 1.0f);
    addChildWithZOrder(band, 0);
}

}
