#pragma once

// The crafting window's content: a parchment sheet titled "Crafting:" with the current recipe group,
// over a 6 × 6 grid of recipe icons with one tab per crafting group and automatic pages. Built once,
// the first time it enters the scene; its grid registers with the current heads-up display as
// container 1.

#include "base/Node.h"
#include "base/Value.h"

namespace kelvor {

class CraftingContainer;
class GameGui;
class MultiLabel;

class CraftingPanel : public ax::Node {
public:
    static constexpr const char* kFont = "console+hd.fnt";

    static CraftingPanel* create();

    void onEnter() override;

    bool isBuilt() const { return built; }
    CraftingContainer* getContainer() const { return container; }
    MultiLabel* getGroupTitle() const { return groupTitle; }

private:
    CraftingPanel() = default;
    void build(GameGui* gui);
    void placeRecipes(const ax::ValueVector& groups);

    // Children.
    CraftingContainer* container = nullptr;
    MultiLabel* groupTitle = nullptr;
    bool built = false;
};

}
