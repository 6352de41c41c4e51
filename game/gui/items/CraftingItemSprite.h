#pragma once

// The icon of one recipe in the crafting grid: faded while the player cannot craft it, crafting it when
// touched, and listing what it makes, takes and needs under its tooltip.

#include <cstdint>
#include <vector>

#include "gui/items/ItemSprite.h"

namespace kelvor {

class Recipe;

class CraftingItemSprite : public ItemSprite {
public:
    static constexpr uint8_t kCraftableOpacity = 255;
    static constexpr uint8_t kUncraftableOpacity = 51;

    // With retain the sprite holds the recipe; null when the product has no inventory frame.
    static CraftingItemSprite* create(Recipe* recipe, bool retain);

    ~CraftingItemSprite() override;

    void setCraftable(bool flag);
    bool isCraftable() const { return craftable; }
    Recipe* getRecipe() const { return recipe; }

    // Crafts when craftable: a bounce and "craft", or "error" when the player refuses.
    void activate() override;
    void appendTooltipLines(ax::RetainedVector<ax::Node>& lines) override;

private:
    CraftingItemSprite() = default;
    bool initWithRecipe(Recipe* made, bool retain);
    // Rows of equal width, which is returned.
    float appendPartRows(const std::vector<std::pair<Item*, int64_t>>& parts, ax::RetainedVector<ax::Node>& lines);

    Recipe* recipe = nullptr;
    bool craftable = false;
    bool ownsRecipe = false;
};

}
