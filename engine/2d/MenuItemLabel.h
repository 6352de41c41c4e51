#pragma once

#include <cstdint>

#include "2d/MenuItem.h"

namespace ax {

// A menu item showing a node (a text label in every use) that zooms to 1.2 times its scale while
// pressed and turns grey while disabled. Colour and opacity set on the item reach the label.
class MenuItemLabel : public MenuItem {
public:
    static constexpr int32_t kZoomActionTag = int32_t(0xc0c05002u);

    static MenuItemLabel* create(Node* label);

    bool initWithLabel(Node* label, Callback callback);

    void activate() override;
    void selected() override;
    void unselected() override;
    void setEnabled(bool value) override;

    // The label becomes a child anchored at its corner, and the item takes its size.
    void setLabel(Node* newLabel);
    Node* getLabel() const { return label; }
    const Color3B& getDisabledColor() const { return disabledColor; }
    void setDisabledColor(const Color3B& color) { disabledColor = color; }

protected:
    MenuItemLabel() = default;

private:
    Color3B colorBackup = Color3B::WHITE;
    float originalScale = 1.0f;
    Color3B disabledColor{126, 126, 126};
    Node* label = nullptr;
};

}
