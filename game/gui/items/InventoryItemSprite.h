#pragma once

// The icon of one held item, with its count in the corner. Touching it starts a drag on the current
// heads-up display.

#include <cstdint>
#include <string>

#include "gui/items/ItemSprite.h"

namespace ax {
class Label;
}

namespace kelvor {

class InventoryItem;

class InventoryItemSprite : public ItemSprite {
public:
    static constexpr const char* kCountFont = "inventory-font.fnt";

    // Null when the item has no inventory frame or the count font is missing.
    static InventoryItemSprite* create(InventoryItem* inventoryItem);
    // Decimal below 10000, else thousands with a "K", at most 999K.
    static std::string countText(int64_t quantity);

    void updateCount();
    void activate() override;
    void appendTooltipLines(ax::RetainedVector<ax::Node>& lines) override;

    InventoryItem* getInventoryItem() const { return inventoryItem; }
    ax::Label* getCountLabel() const { return countLabel; }
    ax::Label* getCountShadow() const { return countShadow; }

private:
    InventoryItemSprite() = default;
    bool initWithInventoryItem(InventoryItem* held);

    // Not retained: the player's inventory outlives its icons.
    InventoryItem* inventoryItem = nullptr;
    ax::Label* countLabel = nullptr;
    ax::Label* countShadow = nullptr;
};

}
