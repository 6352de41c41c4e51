#pragma once

// An item icon of the item windows: the item definition's inventory frame, tinted by its sprite colour,
// with the slot placement its ItemContainer writes. The heads-up display activates it when touched and
// asks it for the lines under its tooltip title.

#include <cstdint>

#include "2d/sprites/Sprite.h"
#include "base/RetainedVector.h"

namespace kelvor {

class Item;
class ItemContainer;

class ItemSprite : public ax::Sprite {
public:
    virtual void activate() = 0;
    virtual void appendTooltipLines(ax::RetainedVector<ax::Node>& lines) = 0;

    // Remembered as the scale animations return to.
    void setScale(float scale) override;
    void detachFromContainer();

    Item* getItem() const { return item; }
    float getBaseScale() const { return baseScale; }
    ItemContainer* getItemContainer() const { return container; }
    int64_t getTab() const { return tab; }
    int64_t getSlot() const { return slot; }
    // Written only by the container.
    void setPlacement(ItemContainer* newContainer, int64_t newTab, int64_t newSlot);

protected:
    ItemSprite() = default;
    // Fails without an inventory frame.
    bool initWithItem(Item* definition);

    // Not retained: definitions outlive the interface.
    Item* item = nullptr;
    float baseScale = 1.0f;
    // Not retained: the container holds the sprite.
    ItemContainer* container = nullptr;
    int64_t tab = 0;
    int64_t slot = 0;
};

}
