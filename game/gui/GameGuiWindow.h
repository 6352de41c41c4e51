#pragma once

// The window of the heads-up display that hosts the inventory and crafting panels, one at a time.

#include <cstdint>

#include "base/Node.h"

namespace kelvor {

class GameGuiWindow : public ax::Node {
public:
    static constexpr int32_t kInventoryPanel = 2;
    static constexpr int32_t kCraftingPanel = 3;

    // The shown type again hides the window.
    void showPanel(int32_t type) { shownPanelType = type == shownPanelType ? 0 : type; }
    int32_t getShownPanelType() const { return shownPanelType; }

private:
    int32_t shownPanelType = 0;
};

}
