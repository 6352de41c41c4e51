#pragma once

// The inventory window's content: a parchment sheet titled "Inventory:" with the current category, a
// 6 × 4 grid of the player's items with one tab per inventory category and automatic pages (container 2),
// and above it the accessories row of 5 slots on 4 pages (container 4). Administrators see the last
// category too. Built once, the first time it enters the scene; the containers register with the current
// heads-up display, which fills them.

#include <string>

#include "base/Node.h"

namespace kelvor {

class GameGui;
class ItemContainer;
class MultiLabel;

class InventoryPanel : public ax::Node {
public:
    static constexpr const char* kFont = "console+hd.fnt";
    static constexpr int32_t kAccessoryColumns = 5;
    static constexpr int64_t kAccessoryPages = 4;

    static InventoryPanel* create();

    void onEnter() override;

    bool isBuilt() const { return built; }
    ItemContainer* getInventory() const { return inventory; }
    ItemContainer* getAccessories() const { return accessories; }
    MultiLabel* getGroupTitle() const { return groupTitle; }

private:
    InventoryPanel() = default;
    void build(GameGui* gui);
    // Returns the top edge of the heading.
    float addHeading(float top, float pad, const std::string& firstTitle);
    void addAccessories(GameGui* gui, float headingTop);

    // Children.
    ItemContainer* inventory = nullptr;
    ItemContainer* accessories = nullptr;
    MultiLabel* groupTitle = nullptr;
    bool built = false;
};

}
