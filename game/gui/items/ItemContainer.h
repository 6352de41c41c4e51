#pragma once

// A grid of item slots of the heads-up display: the inventory, the accessories row, the hotbar and the
// crafting grid. It shows one page of one tab at a time, positions the item sprites placed into it by
// absolute slot and tab, and answers hit tests. Optional tab and page bars select what is shown. It
// never changes an item's placement itself: the display decides moves and the inventory reports them.
// Setters only raise dirty flags; the work happens in the next visit while the container is visible.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <tsl/robin_map.h>

#include "base/Color.h"
#include "base/Node.h"
#include "gui/TabsBar.h"

namespace ax {
class Sprite;
class SpriteBatchNode;
}

namespace kelvor {

class GameGui;
class ItemSprite;

class ItemContainer : public ax::Node, public TabsBarDelegate {
public:
    static constexpr const char* kSlotImage = "inventory+hd2.png";
    static constexpr const char* kSlotFrame = "inventory-slot";
    // Item frames are drawn at this edge, scaled into the slot.
    static constexpr float kItemFrameEdge = 68.0f;
    static constexpr float kItemScale = 0.725f;

    struct SlotFrame {
        std::string frameName;
        ax::Color3B tint;
    };

    static ItemContainer* create(GameGui* gui, int32_t columns, int32_t rows);

    ~ItemContainer() override;

    using ax::Node::init;
    bool init(GameGui* owner, int32_t columnCount, int32_t rowCount);
    void setShowsSlotFrames(bool shows);
    void setAutoPageCount(bool automatic);
    void setPageCount(int64_t count);
    void setTabNames(const std::vector<std::string>& names);
    void setSlotFrame(int64_t slot, const std::string& frameName, const ax::Color3B& tint);
    void updateLayout();
    void updateSlotFrames();

    void placeItem(ItemSprite* sprite, int64_t slot, int64_t tab);
    void removeItem(ItemSprite* sprite, bool cleanup);
    void removeAllItems(bool cleanup);
    // World points; null or -1 outside the grid's inner rectangle.
    ItemSprite* itemAtPoint(const ax::Vec2& point) const;
    int64_t slotAtPoint(const ax::Vec2& point) const;
    // A tab of -1 is the selected tab.
    ItemSprite* itemAtSlot(int64_t slot, int64_t tab) const;
    // The lowest slot of the tab without an item; -1 when the container is full.
    int64_t findFreeSlot(int64_t tab) const;
    int64_t getCapacity() const;
    void selectPage(int64_t page);
    void tabsBarDidSelectTab(TabsBar* bar, int64_t index) override;

    void visit(ax::Renderer* renderer, const ax::Mat4& parentTransform, uint32_t parentFlags) override;

    int32_t getColumns() const { return columns; }
    int32_t getRows() const { return rows; }
    int64_t getSlotsPerPage() const { return slotsPerPage; }
    float getGridWidth() const { return gridWidth; }
    float getGridHeight() const { return gridHeight; }
    int64_t getPageCount() const { return pageCount; }
    int64_t getCurrentPage() const { return currentPage; }
    int64_t getSelectedTab() const { return selectedTab; }
    bool acceptsDrops() const { return dropsAccepted; }
    bool isLayoutDirty() const { return layoutDirty; }
    TabsBar* getTabsBar() const { return tabsBar; }
    TabsBar* getPagesBar() const { return pagesBar; }
    ax::SpriteBatchNode* getSlotBatch() const { return slotBatch; }
    ax::Node* getItemsNode() const { return itemsNode; }
    const std::vector<ax::Sprite*>& getSlotSprites() const { return slotSprites; }
    // The centre of an in-page slot index in the slot batch's space.
    ax::Vec2 slotCenter(int64_t inPageIndex) const;

    // Retitles the panel's group label after the selected tab changed.
    std::function<void(int64_t)> onTabChanged;

protected:
    ItemContainer() = default;

    bool dropsAccepted = true;

private:
    void layoutTabsBar(float& y);
    void layoutPagesBar(float& y);
    void layoutSlots();
    void refreshPagesBar();
    void recomputePageCount();
    void setSlotBackground(ax::Sprite* background, const SlotFrame* frame);
    void showPage(int64_t tabIndex, int64_t page, bool shown);
    bool isShown(const ItemSprite* sprite) const;
    ItemSprite* spriteAt(int64_t slot, int64_t tabIndex) const;

    // Not retained: the display outlives its containers.
    GameGui* gui = nullptr;
    int32_t columns = 0;
    int32_t rows = 0;
    int64_t slotsPerPage = 0;
    float spacing = 0.0f;
    float slotSize = 0.0f;
    float gridWidth = 0.0f;
    float gridHeight = 0.0f;
    ax::SpriteBatchNode* slotBatch = nullptr;
    ax::Node* itemsNode = nullptr;
    // Held by the batch.
    std::vector<ax::Sprite*> slotSprites;
    // By absolute slot, over every page.
    tsl::robin_map<int64_t, SlotFrame> slotFrames;
    std::vector<std::string> tabNames;
    int64_t selectedTab = 0;
    int64_t previousTab = 0;
    TabsBar* tabsBar = nullptr;
    TabsBar* pagesBar = nullptr;
    // 0: no page bar.
    int64_t pageCount = 0;
    int64_t currentPage = 0;
    bool pagesBarDirty = false;
    bool autoPageCount = false;
    bool showsSlotFrames = true;
    bool layoutDirty = true;
    bool slotFramesDirty = false;
};

}
