#pragma once

// A row (or grid) of dots, one per tab, one of them selected. A tab may carry an icon on its dot and a
// content node that is shown while the tab is selected. Tapping a dot selects its tab.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/Color.h"
#include "base/Node.h"

namespace ax {
class EventListenerTouchOneByOne;
class SpriteFrame;
class Touch;
class Event;
}

namespace kelvor {

class TabsBar;

class TabsBarDelegate {
public:
    virtual ~TabsBarDelegate() = default;
    virtual void tabsBarDidSelectTab(TabsBar* bar, int64_t index) = 0;
};

class TabsBar : public ax::Node {
public:
    struct Tab {
        std::string iconFrameName;
        // Not retained by the bar.
        ax::Node* content = nullptr;
    };

    static TabsBar* create();

    ~TabsBar() override;

    bool init() override;
    void addTab(ax::Node* content);
    void addTab(const std::string& iconFrameName, ax::Node* content);
    void removeTab(size_t index);
    void selectTab(int64_t index);
    void rebuildDots();

    void setDotScale(float scale);
    void setColumns(int64_t count);
    void setDotFrame(std::string_view frameName);
    void setSelectedDotFrame(std::string_view frameName);
    void setSelectedDotColor(const ax::Color3B& color);
    void setIconColor(const ax::Color3B& color);

    const std::vector<Tab>& getTabs() const { return tabs; }
    int64_t getSelectedIndex() const { return selectedIndex; }
    bool isDirty() const { return dirty; }

    void visit(ax::Renderer* renderer, const ax::Mat4& parentTransform, uint32_t parentFlags) override;
    bool onTouchBegan(ax::Touch* touch, ax::Event* event);

    TabsBarDelegate* delegate = nullptr;

private:
    TabsBar() = default;

    ax::EventListenerTouchOneByOne* touchListener = nullptr;
    std::vector<Tab> tabs;
    int64_t columns = 0;
    int64_t selectedIndex = -1;
    ax::SpriteFrame* dotFrame = nullptr;
    float dotScale = 1.0f;
    ax::Color3B dotColor{0, 0, 0};
    ax::SpriteFrame* selectedDotFrame = nullptr;
    ax::Color3B selectedDotColor{0, 0, 0};
    ax::Color3B iconColor{0, 0, 0};
    ax::Color3B selectedIconColor{0, 0, 0};
    bool dirty = true;
};

}
