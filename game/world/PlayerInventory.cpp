/*
 * Keeps the player's item counts and places, and derives from them what is worn, what is in hand
 * and what can be crafted. The entries live in one map keyed by item code, which the methods here
 * share. Re-sorting a tab and rebuilding the worn lists can be deferred: the request is stored,
 * and applyPendingInventoryChanges carries it out later, tabs first. Crafting reads the same
 * entries and changes their counts through addToInventory.
 */
#include "world/Player.h"

#include <algorithm>
#include <climits>
#include <set>
#include <vector>

#include "gui/GameGui.h"
#include "gui/items/ItemContainer.h"
#include "shell/TcpClient.h"
#include "world/EntityAnimatedAvatar.h"
#include "world/GameConfig.h"
#include "base/GameEvents.h"
#include "world/InventoryItem.h"
#include "world/WorldZone.h"
#include "world/definitions/Recipe.h"

namespace kelvor {

namespace {

constexpr size_t kBaseAccessorySlots = 5;
constexpr size_t kToolbeltAccessorySlots = 10;
constexpr const char* kToolbeltName = "accessories/toolbelt";

bool isMover(const Item* item)
{
    return item->hasUse(ItemUse::Fly) || item->hasUse(ItemUse::Propel) || item->hasUse(ItemUse::Hover);
}

}

// An entry already in the map is updated in place and stays there even at quantity 0, so finding
// an entry does not prove that the item is held.
InventoryItem* Player::setInventoryItem(Item* item, int64_t quantity, InventoryContainer container, int64_t slot)
{
    InventoryItem* entry = getInventoryItem(item->code);
    if (entry) {
        entry->setQuantity(quantity);
        entry->setContainer(container, slot, 0);
    } else if (quantity > 0 && zoneIsActive()) {
        // Starts at 0 so that setQuantity below sees the whole amount as a rise; created with the
        // amount already set, the entry would show no difference to announce.
        entry = InventoryItem::create(item, 0, container, slot);
        entry->retain();
        inventory[item->code] = entry;
        // Announced as a gain.
        entry->setQuantity(quantity);
    } else {
        // Here the amount is set at creation and does not pass through setQuantity, so the
        // placement is updated explicitly.
        entry = InventoryItem::create(item, quantity, container, slot);
        entry->retain();
        inventory[item->code] = entry;
        entry->updatePlacement();
    }
    if (container == InventoryContainer::Hotbar && slot == hotbarSlot)
        refreshActiveItem();
    return entry;
}

InventoryItem* Player::getInventoryItem(Item* item, bool create)
{
    if (InventoryItem* entry = getInventoryItem(item->code); entry || !create)
        return entry;
    // The new entry has no container and slot -1, which collectWorn skips.
    InventoryItem* entry = InventoryItem::create(item, 0, InventoryContainer::None, -1);
    entry->retain();
    inventory[item->code] = entry;
    entry->updatePlacement();
    return entry;
}

InventoryItem* Player::getInventoryItem(uint16_t code) const
{
    auto found = inventory.find(code);
    return found == inventory.end() ? nullptr : found->second;
}

void Player::addToInventory(Item* item, int64_t delta)
{
    InventoryItem* entry = getInventoryItem(item, true);
    int64_t quantity = 0;
    // Counts from the configuration can be anything: saturate instead of wrapping.
    if (__builtin_add_overflow(entry->getQuantity(), delta, &quantity))
        quantity = delta > 0 ? INT64_MAX : INT64_MIN;
    entry->setQuantity(quantity);
}

void Player::scheduleInventoryResort(Item* item, bool deferred)
{
    resortInventoryTab(item->inventoryPosition[0], deferred);
}

void Player::resortInventoryTab(int64_t tab, bool deferred)
{
    // The requests go into a set, so asking several times for one tab still costs one sort.
    if (deferred) {
        pendingResortTabs.insert(tab);
        return;
    }
    std::vector<InventoryItem*> entries;
    for (const auto& [code, entry] : inventory)
        if (entry->getContainer() == InventoryContainer::Inventory && entry->getItem()->inventoryPosition[0] == tab)
            entries.push_back(entry);
    // Retained while their own re-placement runs.
    for (InventoryItem* entry : entries)
        entry->retain();
    // Element 0 of inventoryPosition is the tab, element 1 the order within it. Items at 30, 10
    // and 20 get slots 2, 0 and 1; equal positions keep the order in which the map gave them.
    std::stable_sort(entries.begin(), entries.end(), [](const InventoryItem* a, const InventoryItem* b) {
        return a->getItem()->inventoryPosition[1] < b->getItem()->inventoryPosition[1];
    });
    for (size_t i = 0; i < entries.size(); ++i)
        entries[i]->setSlot(int64_t(i), tab);
    for (InventoryItem* entry : entries)
        entry->release();
}

void Player::applyPendingInventoryChanges()
{
    // Re-sorting can ask for more re-sorts of the same tabs; those are already done.
    std::set<int64_t> tabs;
    // The swap empties the member, so requests made during the loop go into another set than the
    // one being walked.
    tabs.swap(pendingResortTabs);
    for (int64_t tab : tabs)
        resortInventoryTab(tab, false);
    pendingResortTabs.clear();
    if (accessoriesDirty)
        updateAccessories(false);
}

int32_t Player::getAccessorySlotCount() const
{
    GameConfig* config = GameConfig::getCurrent();
    Item* toolbelt = config ? config->getItemByName(kToolbeltName) : nullptr;
    InventoryItem* held = toolbelt ? getInventoryItem(toolbelt->code) : nullptr;
    size_t base = held && held->getQuantity() > 0 ? kToolbeltAccessorySlots : kBaseAccessorySlots;
    // Stamina adds 1 to 10 slots whatever its value, so the result runs from 6 to 20. With the
    // toolbelt and stamina 4 it is 10 + 4 = 14.
    return int32_t(base) + std::clamp(getBaseSkill("stamina"), 1, 10);
}

// Accepts slots from 0 up to, but not including, slotLimit. The sign is tested before the cast
// because -1 as size_t would be a huge number. An item past the limit keeps its slot but does not
// count as worn.
void Player::collectWorn(InventoryContainer container, size_t slotLimit, std::vector<Item*>& worn) const
{
    std::vector<const InventoryItem*> entries;
    for (const auto& [code, entry] : inventory)
        if (entry->getContainer() == container && entry->getSlot() >= 0 && size_t(entry->getSlot()) < slotLimit)
            entries.push_back(entry);
    std::sort(entries.begin(), entries.end(),
        [](const InventoryItem* a, const InventoryItem* b) { return a->getSlot() < b->getSlot(); });
    worn.clear();
    for (const InventoryItem* entry : entries)
        worn.push_back(entry->getItem());
}

void Player::updateAccessories(bool deferred)
{
    if (deferred) {
        accessoriesDirty = true;
        return;
    }
    collectWorn(InventoryContainer::Accessories, size_t(getAccessorySlotCount()), accessories);
    collectWorn(InventoryContainer::Equipment, SIZE_MAX, equipment);
    // Both lists are in slot order and the loops run on after a match, so among several candidates
    // the one in the highest slot wins.
    moverItem = nullptr;
    stompItem = nullptr;
    for (Item* item : accessories)
        if (isMover(item))
            moverItem = item;
    for (Item* item : equipment)
        if (item->action == ItemAction::Exoleg)
            stompItem = item;
    if (avatar) {
        ax::ValueMap details;
        details["u"] = ax::Value(int(moverItem ? moverItem->code : 0));
        avatar->applyDetails(details);
    }
    effectiveSkills.clear();
    // A lower maximum pulls health down with it; a higher one leaves health as it is.
    if (health > getMaxHealth())
        setHealth(getMaxHealth());
    post(GameEvents::playerAccessoriesDidChange, this);
    accessoriesDirty = false;
}

int64_t Player::findFreeSlot(InventoryContainer container) const
{
    // resortInventoryTab numbers these entries itself, so no search is needed. For other
    // containers, -1 also covers a missing GUI or item container.
    if (container == InventoryContainer::Inventory)
        return 0;
    GameGui* gui = GameGui::getCurrent();
    ItemContainer* found = gui ? gui->getItemContainer(int32_t(container)) : nullptr;
    return found ? found->findFreeSlot(0) : -1;
}

void Player::selectHotbarSlot(int64_t slot)
{
    // Going past either end wraps around: -1 selects the last slot and kHotbarSlots selects 0. A
    // larger overshoot lands the same way, so -3 also gives the last slot.
    hotbarSlot = slot < 0 ? kHotbarSlots - 1 : (slot < kHotbarSlots ? slot : 0);
    refreshActiveItem();
    if (GameGui* gui = GameGui::getCurrent())
        gui->updateHotbarSelection();
}

void Player::refreshActiveItem()
{
    activeItem = nullptr;
    for (const auto& [code, entry] : inventory)
        if (entry->getContainer() == InventoryContainer::Hotbar && entry->getSlot() == hotbarSlot
            && entry->getTab() == 0)
            activeItem = entry;
    Item* item = activeItem ? activeItem->getItem() : nullptr;
    // Items outside the category "tools" appear to the avatar and the server as an empty hand,
    // code 0. The event below still carries the item itself, or null for an empty slot.
    Item* tool = item && item->category == "tools" ? item : nullptr;
    if (avatar)
        avatar->setHeldItem(tool);
    sendMessage(kHeldItemMessage, {ax::Value(0), ax::Value(int(tool ? tool->code : 0)), ax::Value(0)});
    post(GameEvents::activeItemDidChange, item);
}

bool Player::meetsCraftingSkill(const Item* item) const
{
    return item->craftingSkillLevel <= 0 || getSkill(item->craftingSkill) >= item->craftingSkillLevel;
}

int64_t Player::craftableCount(const Recipe* recipe) const
{
    // An empty ingredient list has to be refused here, or times would stay at INT64_MAX.
    if (!recipe->item || !meetsCraftingSkill(recipe->item) || recipe->ingredients.empty() || recipe->quantity < 1)
        return 0;
    int64_t times = INT64_MAX;
    for (const auto& [ingredient, count] : recipe->ingredients) {
        const InventoryItem* held = getInventoryItem(ingredient->code);
        // A count below 1 would hand out the ingredient instead of taking it.
        if (!held || held->getQuantity() < 1 || count < 1)
            return 0;
        // The scarcest ingredient decides: 7 held at 2 each and 9 held at 4 each give min(3, 2) =
        // 2. This counts runs of the recipe, not items made.
        times = std::min(times, held->getQuantity() / count);
    }
    return times;
}

bool Player::canCraft(const Recipe* recipe) const
{
    return recipe && craftableCount(recipe) > 0;
}

bool Player::craft(const Recipe* recipe)
{
    if (!canCraft(recipe))
        return false;
    // Workshop requirements are checked by the server, which then sends the new counts.
    if (recipe->helpers.empty()) {
        // canCraft has checked that each count is at least 1 and no more than the amount held. A
        // recipe with helpers skips this block and changes no counts here.
        for (const auto& [ingredient, count] : recipe->ingredients)
            addToInventory(ingredient, -count);
        addToInventory(recipe->item, recipe->quantity);
    }
    sendMessage(kCraftMessage, {ax::Value(int32_t(recipe->item->code))});
    return true;
}

void Player::sendMessage(uint8_t messageId, ax::ValueVector&& arguments) const
{
    if (const WorldZone* zone = WorldZone::getCurrent())
        zone->send(messageId, std::move(arguments));
    else
        TcpClient::post(nullptr, messageId, arguments);
}

}
