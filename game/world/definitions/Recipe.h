#pragma once

// The crafting view of an item: what one crafting yields, consumes and needs nearby. Built from the
// item's "ingredients", "crafting_helpers" and "crafting_quantity" against the current configuration;
// names that name no item are dropped.

#include <cstdint>
#include <utility>
#include <vector>

#include "base/Object.h"

namespace kelvor {

class Item;

class Recipe : public ax::Object {
public:
    using Part = std::pair<Item*, int64_t>;

    // Null for an item without ingredients.
    static Recipe* create(Item* item);

    ~Recipe() override;

    bool initWithItem(Item* item);

    Item* item = nullptr;
    int64_t quantity = 0;
    // An ingredient's item has a rarity above 2.
    bool hasRareIngredient = false;
    std::vector<Part> ingredients;
    // Workshop requirements: needed, not consumed.
    std::vector<Part> helpers;

private:
    Recipe() = default;
};

}
