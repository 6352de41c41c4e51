/*
 * Keeps a grid of recipe icons in step with what the current player can craft. indexIngredients
 * maps ingredient codes to icons and fades them all, so updateAllCraftable has to follow it before
 * any icon lights up. From then on the listeners added in onEnter drive the refreshes, through the
 * index when the event names an item.
 */
#include "gui/items/CraftingContainer.h"

#include <algorithm>

#include "base/events/EventCustom.h"
#include "gui/items/CraftingItemSprite.h"
#include "base/GameEvents.h"
#include "world/Player.h"
#include "world/WorldZone.h"
#include "world/definitions/Item.h"
#include "world/definitions/Recipe.h"

namespace kelvor {

CraftingContainer* CraftingContainer::create(GameGui* gui, int32_t columns, int32_t rows)
{
    auto* container = new CraftingContainer();
    container->init(gui, columns, rows);
    // Set after init, which turns dropsAccepted on.
    container->dropsAccepted = false;
    container->autorelease();
    return container;
}

CraftingContainer::~CraftingContainer() = default;

void CraftingContainer::onEnter()
{
    ItemContainer::onEnter();
    addCustomEventListener(GameEvents::inventoryDidChange,
        [this](ax::EventCustom* event) { onInventoryChanged(event->getUserData()); });
    // A skill can unlock recipes whatever they take, so the index is no help here.
    addCustomEventListener(GameEvents::playerSkillDidChange, [this](ax::EventCustom*) {
        const WorldZone* zone = WorldZone::getCurrent();
        if (zone && zone->getState() == WorldZone::ACTIVE)
            updateAllCraftable();
    });
}

void CraftingContainer::onExit()
{
    removeAllEventListeners();
    ItemContainer::onExit();
}

std::vector<CraftingItemSprite*> CraftingContainer::recipeIcons() const
{
    std::vector<CraftingItemSprite*> icons;
    for (ax::Node* child : getItemsNode()->getChildren())
        if (auto* icon = dynamic_cast<CraftingItemSprite*>(child))
            icons.push_back(icon);
    return icons;
}

void CraftingContainer::indexIngredients()
{
    ingredientIndex.clear();
    for (CraftingItemSprite* icon : recipeIcons()) {
        icon->setCraftable(false);
        for (const auto& [ingredient, count] : icon->getRecipe()->ingredients) {
            std::vector<CraftingItemSprite*>& icons = ingredientIndex[ingredient->code];
            // A recipe naming one ingredient in two entries still lists its icon once.
            if (std::find(icons.begin(), icons.end(), icon) == icons.end())
                icons.push_back(icon);
        }
    }
}

// The pointer leads into ingredientIndex, so don't keep it across indexIngredients; null means no
// recipe takes the code.
const std::vector<CraftingItemSprite*>* CraftingContainer::iconsTaking(uint16_t code) const
{
    auto found = ingredientIndex.find(code);
    return found == ingredientIndex.end() ? nullptr : &found->second;
}

void CraftingContainer::updateAllCraftable()
{
    Player* player = Player::getCurrent();
    for (CraftingItemSprite* icon : recipeIcons())
        icon->setCraftable(player && player->canCraft(icon->getRecipe()));
}

void CraftingContainer::onInventoryChanged(const void* item)
{
    // An event without an item doesn't say what changed, so all icons are checked.
    if (!item) {
        updateAllCraftable();
        return;
    }
    const std::vector<CraftingItemSprite*>* icons = iconsTaking(static_cast<const Item*>(item)->code);
    Player* player = Player::getCurrent();
    if (!icons)
        return;
    for (CraftingItemSprite* icon : *icons)
        icon->setCraftable(player && player->canCraft(icon->getRecipe()));
}

}
