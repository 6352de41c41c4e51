#pragma once

// The window of the heads-up display that hosts the inventory and crafting panels, one at a time, at
// the display's right side. Showing the shown panel again closes it, so buttons and keys toggle; it
// fades and grows in when it opens and shrinks out when it closes.

#include <cstdint>

#include "gui/Panel.h"

namespace kelvor {

class GameGui;

class GameGuiWindow : public Panel {
public:
    static constexpr int32_t kInventoryPanel = 2;
    static constexpr int32_t kCraftingPanel = 3;
    static constexpr float kAnimationTime = 0.0678f;
    static constexpr float kClosedScale = 0.888f;

    // Closed and hidden; null when the frame's style cannot be made.
    static GameGuiWindow* create(GameGui* gui, const ax::Size& size);

    void showPanel(int32_t type);
    void hide();
    void updatePosition();
    // 0 while closed.
    int32_t getShownPanelType() const { return shownPanelType; }
    ax::Node* getShownPanel() const { return shownPanel; }
    ax::Node* getInventoryPanel() const { return inventoryPanel; }
    ax::Node* getCraftingPanel() const { return craftingPanel; }

private:
    GameGuiWindow() = default;
    bool initWithGui(GameGui* owner, const ax::Size& size);
    void addPanel(ax::Node* panel);

    // Not retained: the display owns the window.
    GameGui* gui = nullptr;
    // Children; the inventory and crafting panels fill them.
    ax::Node* inventoryPanel = nullptr;
    ax::Node* craftingPanel = nullptr;
    int32_t shownPanelType = 0;
    ax::Node* shownPanel = nullptr;
};

}
