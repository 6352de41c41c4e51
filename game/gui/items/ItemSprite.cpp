/*
 * Sets up an item icon from its definition and keeps the placement that its ItemContainer writes
 * through setPlacement; leaving the grid goes back through that container.
 */
#include "gui/items/ItemSprite.h"

#include "gui/items/ItemContainer.h"
#include "world/definitions/Item.h"

namespace kelvor {

bool ItemSprite::initWithItem(Item* definition)
{
    if (!definition)
        return false;
    // An item without an icon still holds its slot, drawn as nothing.
    const bool made = definition->inventoryFrame ? initWithSpriteFrame(definition->inventoryFrame) : init();
    if (!made)
        return false;
    item = definition;
    baseScale = 1.0f;
    setColor(definition->spriteColor);
    return true;
}

void ItemSprite::setScale(float scale)
{
    // Records the requested scale as the new resting scale, so an animation that calls this
    // override moves baseScale too.
    baseScale = scale;
    Sprite::setScale(scale);
}

void ItemSprite::detachFromContainer()
{
    if (container)
        container->removeItem(this, false);
}

void ItemSprite::setPlacement(ItemContainer* newContainer, int64_t newTab, int64_t newSlot)
{
    container = newContainer;
    tab = newTab;
    slot = newSlot;
}

}
