#pragma once

// The crafting window's grid of recipe icons (container 1 of the heads-up display). It takes no drops
// and keeps every icon lit or faded by whether the player can craft it now: an inventory change of one
// item refreshes only the recipes that take it, a skill change while the zone is active refreshes all.

#include <cstdint>
#include <vector>

#include <tsl/robin_map.h>

#include "gui/items/ItemContainer.h"
#include "base/EventListenerContainer.h"

namespace kelvor {

class CraftingItemSprite;

class CraftingContainer : public ItemContainer, public EventListenerContainer {
public:
    static CraftingContainer* create(GameGui* gui, int32_t columns, int32_t rows);

    ~CraftingContainer() override;

    void onEnter() override;
    void onExit() override;

    // Marks every icon not craftable and indexes the icons by ingredient code.
    void indexIngredients();
    void updateAllCraftable();
    // The icons whose recipe takes the item.
    const std::vector<CraftingItemSprite*>* iconsTaking(uint16_t code) const;

private:
    CraftingContainer() = default;
    void onInventoryChanged(const void* item);
    std::vector<CraftingItemSprite*> recipeIcons() const;

    // Icons are held by the items node.
    tsl::robin_map<uint16_t, std::vector<CraftingItemSprite*>> ingredientIndex;
};

}
