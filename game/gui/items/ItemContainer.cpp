/*
 * Lays out item sprites in a grid of slots spread over pages and tabs. A slot number runs on
 * across the pages of its tab, and the sprites carry their own tab and slot, so lookups walk the
 * children of itemsNode. Sprites of other pages and tabs stay in that node, merely hidden. Changes
 * to the layout set dirty flags that visit works off before drawing, while moving items and
 * switching pages act at once. Page and tab choices go through the bars, which report back to
 * tabsBarDidSelectTab.
 */
#include "gui/items/ItemContainer.h"

#include <algorithm>
#include <cmath>

#include "2d/sprites/Sprite.h"
#include "2d/sprites/SpriteBatchNode.h"
#include "2d/sprites/SpriteFrame.h"
#include "2d/sprites/SpriteFrameCache.h"
#include "base/Log.h"
#include "gui/GameGui.h"
#include "gui/items/ItemSprite.h"

namespace kelvor {

namespace {

constexpr size_t kSlotBatchCapacity = 29;
// The display's values, for a container made without one.
constexpr float kDefaultSpacing = 2.0f;
constexpr float kDefaultSlotSize = 70.0f;
const ax::Color3B kSelectedTabTint(214, 137, 1);
const ax::Color3B kTabIconTint(43, 33, 33);
constexpr float kTabsBarMaxHeight = 106.0f;
constexpr float kPageDotScale = 0.7f;
constexpr int32_t kTabsBarZ = 5;

}

ItemContainer* ItemContainer::create(GameGui* gui, int32_t columns, int32_t rows)
{
    auto* container = new ItemContainer();
    container->init(gui, columns, rows);
    container->autorelease();
    return container;
}

// Sprites held elsewhere (the display's map) must not point back at a freed container.
ItemContainer::~ItemContainer()
{
    // Null when init has not run.
    if (!itemsNode)
        return;
    // The cast here and in the other loops relies on itemsNode holding nothing but ItemSprites.
    for (ax::Node* child : itemsNode->getChildren())
        static_cast<ItemSprite*>(child)->setPlacement(nullptr, 0, 0);
}

bool ItemContainer::init(GameGui* owner, int32_t columnCount, int32_t rowCount)
{
    Node::init();
    gui = owner;
    // At least one column and row, because slot numbers are divided by columns and slotsPerPage.
    columns = std::max(columnCount, 1);
    rows = std::max(rowCount, 1);
    spacing = gui ? gui->getSlotSpacing() : kDefaultSpacing;
    slotSize = gui ? gui->getSlotSize() : kDefaultSlotSize;
    slotsPerPage = int64_t(columns) * rows;
    // Gaps lie only between slots: five columns of 70 with spacing 2 give 4 * 2 + 5 * 70 = 358.
    gridWidth = float(columns - 1) * spacing + float(columns) * slotSize;
    gridHeight = float(rows - 1) * spacing + float(rows) * slotSize;
    selectedTab = previousTab = 0;
    pageCount = currentPage = 0;
    dropsAccepted = true;
    pagesBarDirty = autoPageCount = slotFramesDirty = false;
    // Leaves the first layout to the first visible visit, so setters called before then cost no
    // rebuild.
    showsSlotFrames = layoutDirty = true;
    slotBatch = ax::SpriteBatchNode::createWithFile(kSlotImage, kSlotBatchCapacity);
    if (slotBatch) {
        slotBatch->setOpacityInheritedByChildren(true);
        addChildWithZOrder(slotBatch, 2);
    } else {
        // The container still holds items without the batch, but slotAtPoint then finds no slot.
        ax::logWarn("{}[ItemContainer] No slot image {}\n", kSlotImage);
    }
    itemsNode = ax::Node::create();
    itemsNode->setOpacityInheritedByChildren(true);
    addChildWithZOrder(itemsNode, 3);
    setOpacityInheritedByChildren(true);
    return true;
}

void ItemContainer::setShowsSlotFrames(bool shows)
{
    if (shows == showsSlotFrames)
        return;
    showsSlotFrames = shows;
    layoutDirty = true;
}

void ItemContainer::setAutoPageCount(bool automatic)
{
    if (automatic == autoPageCount)
        return;
    autoPageCount = automatic;
    // Turning the mode off keeps the last count.
    if (autoPageCount)
        recomputePageCount();
}

void ItemContainer::setPageCount(int64_t count)
{
    if (count == pageCount)
        return;
    // Going to or from zero pages adds or removes the pages bar and so shifts the grid, which
    // takes a full layout. Other changes only need the bar's tabs adjusted.
    if ((pageCount == 0) != (count == 0))
        layoutDirty = true;
    pageCount = count;
    pagesBarDirty = true;
}

void ItemContainer::setTabNames(const std::vector<std::string>& names)
{
    tabNames = names;
    layoutDirty = true;
}

void ItemContainer::setSlotFrame(int64_t slot, const std::string& frameName, const ax::Color3B& tint)
{
    // Keyed by the slot number across pages, so the override shows only on the page holding that
    // slot.
    slotFrames[slot] = SlotFrame{frameName, tint};
    slotFramesDirty = true;
}

ax::Vec2 ItemContainer::slotCenter(int64_t inPageIndex) const
{
    auto column = float(inPageIndex % columns);
    auto row = float(inPageIndex / columns);
    // Row 0 is at the top while y grows upwards. With five columns, four rows, slots of 70 and
    // spacing 2, index 6 is column 1, row 1: x = 105 + 2 = 107 and y = 286 - 107 = 179.
    return {(column + 0.5f) * slotSize + column * spacing, gridHeight - ((row + 0.5f) * slotSize + row * spacing)};
}

void ItemContainer::updateLayout()
{
    // Stacks from the bottom up: tabs bar, pages bar, grid. Both bar steps move y past what they
    // placed, so they must run in this order and before the grid is positioned.
    float y = 0.0f;
    layoutTabsBar(y);
    layoutPagesBar(y);
    if (slotBatch)
        slotBatch->setPosition(ax::Vec2(0.0f, y));
    layoutSlots();
    // layoutSlots has just made plain backgrounds, so the overrides must be put on again.
    if (!slotFrames.empty())
        updateSlotFrames();
    itemsNode->setPosition(ax::Vec2(0.0f, y));
    setContentSize(ax::Size(gridWidth, y + gridHeight));
    layoutDirty = false;
}

void ItemContainer::layoutTabsBar(float& y)
{
    if (tabsBar) {
        tabsBar->removeFromParentAndCleanup(true);
        tabsBar = nullptr;
    }
    if (tabNames.empty())
        return;
    tabsBar = TabsBar::create();
    tabsBar->setOpacityInheritedByChildren(true);
    // Half the tabs rounded up, giving at most two rows: five tabs make three columns.
    tabsBar->setColumns(int64_t(std::ceil(double(tabNames.size()) * 0.5)));
    tabsBar->setSelectedDotColor(kSelectedTabTint);
    tabsBar->setIconColor(kTabIconTint);
    tabsBar->setDotFrame("inventory/tabs/square/regular-faded");
    tabsBar->setSelectedDotFrame("inventory/tabs/square/regular");
    tabsBar->delegate = this;
    tabsBar->setAnchorPoint(ax::Vec2(0.5f, 0.0f));
    for (const std::string& name : tabNames)
        tabsBar->addTab(name, nullptr);
    addChildWithZOrder(tabsBar, kTabsBarZ);
    tabsBar->rebuildDots();
    const ax::Size& size = tabsBar->getContentSize();
    // The tighter limit wins. A bar 300 wide and 200 high over a grid 358 wide gets min(0.53, 354
    // / 300) = 0.53, and the next part starts at 106 + 2 = 108.
    float scale = std::min(size.height > 0.0f ? kTabsBarMaxHeight / size.height : 1.0f,
        size.width > 0.0f ? (gridWidth - 2.0f * spacing) / size.width : 1.0f);
    tabsBar->setScale(scale);
    tabsBar->setPositionX(gridWidth * 0.5f);
    y = size.height * scale + spacing;
}

void ItemContainer::layoutPagesBar(float& y)
{
    if (pagesBar) {
        pagesBar->removeFromParentAndCleanup(true);
        pagesBar = nullptr;
    }
    if (pageCount <= 0)
        return;
    pagesBar = TabsBar::create();
    pagesBar->setOpacityInheritedByChildren(true);
    pagesBar->setAnchorPoint(ax::Vec2(0.5f, 0.0f));
    pagesBar->setPosition(ax::Vec2(gridWidth * 0.5f, y));
    pagesBar->setDotScale(kPageDotScale);
    pagesBar->delegate = this;
    addChildWithZOrder(pagesBar, 0);
    pagesBarDirty = true;
    // Fills the bar before its height is read below.
    refreshPagesBar();
    y += pagesBar->getContentSize().height * pagesBar->getScaleY() + spacing;
}

void ItemContainer::layoutSlots()
{
    slotSprites.clear();
    if (!slotBatch)
        return;
    slotBatch->removeAllChildrenWithCleanup(true);
    for (int64_t i = 0; i < slotsPerPage; ++i) {
        // An empty rectangle draws nothing. Making a sprite for every slot keeps the index in
        // slotSprites equal to the slot's index on the page.
        auto* background = ax::Sprite::createWithTextureRect(slotBatch->getTexture(), ax::Rect(), false);
        setSlotBackground(background, nullptr);
        background->setPosition(slotCenter(i));
        slotBatch->addChild(background);
        slotSprites.push_back(background);
    }
}

// Without an override, the plain slot frame, or an invisible placeholder when frames are off.
void ItemContainer::setSlotBackground(ax::Sprite* background, const SlotFrame* frame)
{
    std::string_view name = frame ? std::string_view(frame->frameName) : std::string_view(kSlotFrame);
    ax::SpriteFrame* found =
        frame || showsSlotFrames ? ax::SpriteFrameCache::getInstance()->findFrame(name) : nullptr;
    // A batch draws from a single texture, so a frame from another one falls back to the empty
    // rectangle.
    if (found && found->getTexture() == slotBatch->getTexture())
        background->setSpriteFrame(found);
    else
        background->setTextureRect(ax::Rect());
    background->setColor(frame ? frame->tint : ax::Color3B::WHITE);
}

void ItemContainer::updateSlotFrames()
{
    // With 20 slots a page, page 2 starts at slot 40.
    int64_t first = currentPage * slotsPerPage;
    for (int64_t i = 0; i < int64_t(slotSprites.size()); ++i) {
        auto found = slotFrames.find(first + i);
        setSlotBackground(slotSprites[size_t(i)], found == slotFrames.end() ? nullptr : &found->second);
    }
    slotFramesDirty = false;
}

void ItemContainer::refreshPagesBar()
{
    if (!pagesBar)
        return;
    while (int64_t(pagesBar->getTabs().size()) < pageCount)
        pagesBar->addTab(nullptr);
    while (int64_t(pagesBar->getTabs().size()) > pageCount)
        pagesBar->removeTab(pagesBar->getTabs().size() - 1);
    // A single page hides the bar but keeps its space, so the grid doesn't move when a second page
    // appears.
    pagesBar->setVisible(pageCount > 1);
    pagesBar->rebuildDots();
    pagesBarDirty = false;
}

void ItemContainer::visit(ax::Renderer* renderer, const ax::Mat4& parentTransform, uint32_t parentFlags)
{
    // A hidden container keeps its flags and catches up when it is next shown.
    if (isVisible()) {
        if (layoutDirty)
            updateLayout();
        if (pagesBarDirty)
            refreshPagesBar();
        if (slotFramesDirty)
            updateSlotFrames();
    }
    Node::visit(renderer, parentTransform, parentFlags);
}

bool ItemContainer::isShown(const ItemSprite* sprite) const
{
    int64_t first = currentPage * slotsPerPage;
    return sprite->getTab() == selectedTab && sprite->getSlot() >= first && sprite->getSlot() < first + slotsPerPage;
}

void ItemContainer::placeItem(ItemSprite* sprite, int64_t slot, int64_t tab)
{
    ax::Node* parent = sprite->getParent();
    if (parent != itemsNode) {
        // Leaving the old parent could drop the last reference, so the sprite is held until
        // itemsNode has it.
        sprite->retain();
        if (parent) {
            sprite->removeFromParentAndCleanup(false);
            // Must come before setPlacement, which replaces the container the sprite belongs to.
            sprite->detachFromContainer();
        }
        itemsNode->addChild(sprite);
        sprite->release();
    }
    // Nothing here checks that the slot is free; when two sprites share one, spriteAt returns the
    // first child that matches.
    sprite->setPlacement(this, tab, slot);
    int64_t inPage = slot % slotsPerPage;
    // The remainder of a negative slot is negative in C++: -1 with 20 slots is placed at 19,
    // though isShown keeps it hidden.
    sprite->setPosition(slotCenter(inPage < 0 ? inPage + slotsPerPage : inPage));
    sprite->setScale(slotSize / kItemFrameEdge * kItemScale);
    sprite->setVisible(isShown(sprite));
    if (autoPageCount && tab == selectedTab)
        recomputePageCount();
}

void ItemContainer::removeItem(ItemSprite* sprite, bool cleanup)
{
    int64_t tab = sprite->getTab();
    // Done before the removal, which may free the sprite. The tab was read beforehand for the same
    // reason; tab and slot stay on the sprite, only the container is cleared.
    sprite->setPlacement(nullptr, tab, sprite->getSlot());
    if (sprite->getParent() == itemsNode)
        itemsNode->removeChild(sprite, cleanup);
    if (autoPageCount && tab == selectedTab)
        recomputePageCount();
}

void ItemContainer::removeAllItems(bool cleanup)
{
    // The pointers back to this container are cleared while the children can still be reached.
    for (ax::Node* child : itemsNode->getChildren())
        static_cast<ItemSprite*>(child)->setPlacement(nullptr, 0, 0);
    itemsNode->removeAllChildrenWithCleanup(cleanup);
    if (autoPageCount)
        recomputePageCount();
}

void ItemContainer::recomputePageCount()
{
    int64_t highest = 0;
    for (ax::Node* child : itemsNode->getChildren()) {
        auto* sprite = static_cast<ItemSprite*>(child);
        if (sprite->getTab() == selectedTab)
            highest = std::max(highest, sprite->getSlot());
    }
    // With 20 slots a page, a highest slot of 19 gives one page and 20 gives two. An empty tab
    // still has one page.
    setPageCount(highest / slotsPerPage + 1);
}

int64_t ItemContainer::slotAtPoint(const ax::Vec2& point) const
{
    if (!slotBatch)
        return -1;
    // The batch sits at the grid's lower left corner, so the local point is measured from there.
    ax::Vec2 local = slotBatch->convertToNodeSpace(point);
    if (local.x < spacing || local.x > gridWidth - spacing || local.y < spacing || local.y > gridHeight - spacing)
        return -1;
    float pitch = spacing + slotSize;
    // Undoes slotCenter: in the grid of five by four, (107, 179) gives row (286 - 179 - 3) / 72 =
    // 1 and column (107 - 1) / 72 = 1. That is slot 6 on page 0 and (4 + 1) * 5 + 1 = 26 on page
    // 1. A point in a gap counts towards a neighbouring slot.
    auto row = int64_t((gridHeight - local.y - 1.5f * spacing) / pitch);
    auto column = int64_t((local.x - 0.5f * spacing) / pitch);
    return (rows * currentPage + row) * columns + column;
}

ItemSprite* ItemContainer::itemAtPoint(const ax::Vec2& point) const
{
    int64_t slot = slotAtPoint(point);
    if (slot < 0 || slot >= getCapacity())
        return nullptr;
    return spriteAt(slot, selectedTab);
}

ItemSprite* ItemContainer::itemAtSlot(int64_t slot, int64_t tab) const
{
    if (slot < 0 || slot >= getCapacity())
        return nullptr;
    // Tab -1 stands for the selected one.
    return spriteAt(slot, tab == -1 ? selectedTab : tab);
}

ItemSprite* ItemContainer::spriteAt(int64_t slot, int64_t tabIndex) const
{
    for (ax::Node* child : itemsNode->getChildren()) {
        auto* sprite = static_cast<ItemSprite*>(child);
        if (sprite->getTab() == tabIndex && sprite->getSlot() == slot)
            return sprite;
    }
    return nullptr;
}

int64_t ItemContainer::findFreeSlot(int64_t tab) const
{
    std::vector<int64_t> taken;
    for (ax::Node* child : itemsNode->getChildren()) {
        auto* sprite = static_cast<ItemSprite*>(child);
        if (sprite->getTab() == tab)
            taken.push_back(sprite->getSlot());
    }
    // Sorting lets one pass find the first gap: taken slots 0, 1, 3 give 2. Duplicates and
    // negative slots match neither test and are passed over.
    std::sort(taken.begin(), taken.end());
    int64_t candidate = 0;
    for (int64_t slot : taken) {
        if (slot > candidate)
            return candidate;
        if (slot == candidate)
            ++candidate;
    }
    // With no gap, the slot after the last taken one is offered only while it lies within the
    // capacity.
    return candidate < getCapacity() ? candidate : -1;
}

int64_t ItemContainer::getCapacity() const
{
    // A container without pages still has the slots of one.
    return std::max<int64_t>(pageCount, 1) * slotsPerPage;
}

void ItemContainer::showPage(int64_t tabIndex, int64_t page, bool shown)
{
    int64_t first = page * slotsPerPage;
    for (ax::Node* child : itemsNode->getChildren()) {
        auto* sprite = static_cast<ItemSprite*>(child);
        if (sprite->getTab() == tabIndex && sprite->getSlot() >= first && sprite->getSlot() < first + slotsPerPage)
            sprite->setVisible(shown);
    }
}

void ItemContainer::selectPage(int64_t page)
{
    if (page == currentPage || pageCount < 1 || page < 0 || page >= pageCount)
        return;
    // Moves the bar first and leaves the switch to the call that comes back through
    // tabsBarDidSelectTab, when the bar's index already matches.
    if (pagesBar && pagesBar->getSelectedIndex() != page) {
        pagesBar->selectTab(page);
        return;
    }
    // previousTab differs from selectedTab when a tab change led here, so the sprites to hide are
    // those of the old tab on the old page.
    showPage(previousTab, currentPage, false);
    showPage(selectedTab, page, true);
    previousTab = selectedTab;
    currentPage = page;
    slotFramesDirty = true;
}

void ItemContainer::tabsBarDidSelectTab(TabsBar* bar, int64_t index)
{
    if (bar == pagesBar) {
        selectPage(index);
        return;
    }
    if (bar != tabsBar || index == selectedTab || index < 0 || index >= int64_t(tabNames.size()))
        return;
    // As in selectPage, the bar is brought in line first and its report does the work.
    if (bar->getSelectedIndex() != index) {
        bar->selectTab(index);
        return;
    }
    previousTab = selectedTab;
    selectedTab = index;
    // Counts the new tab's pages before any page is chosen.
    if (autoPageCount)
        recomputePageCount();
    // selectPage would return at once for page 0, so the sprites are swapped here.
    if (currentPage == 0) {
        showPage(previousTab, 0, false);
        showPage(selectedTab, 0, true);
        previousTab = selectedTab;
        slotFramesDirty = true;
    } else if (pageCount > 0) {
        if (pagesBar && pagesBar->getSelectedIndex() != 0) {
            // Moving from tab 0, page 2 to tab 1 ends in selectPage(0), which hides page 2 of tab
            // 0 through previousTab and shows page 0 of tab 1.
            pagesBar->selectTab(0);
        } else {
            showPage(previousTab, currentPage, false);
            showPage(selectedTab, 0, true);
            currentPage = 0;
            previousTab = selectedTab;
            slotFramesDirty = true;
        }
    }
    // Called last, so the callback sees the new tab already selected.
    if (onTabChanged)
        onTabChanged(index);
}

}
