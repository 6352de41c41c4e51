#include "world/Player.h"

#include <algorithm>

#include "base/Director.h"
#include "base/Utils.h"
#include "base/events/EventDispatcher.h"
#include "gui/GameGui.h"
#include "shell/AudioManager.h"
#include "shell/ValueHelpers.h"
#include "world/BaseBlock.h"
#include "world/EntityAnimatedHuman.h"
#include "world/GameEvents.h"
#include "world/InventoryItem.h"
#include "world/WorldZone.h"
#include "world/definitions/Item.h"
#include "world/physics/ChipmunkShape.h"

namespace kelvor {

namespace {
Player* current = nullptr;
}

Player* Player::create(GameManager*)
{
    auto* player = new Player();
    player->autorelease();
    current = player;
    return player;
}

Player* Player::getCurrent()
{
    return current;
}

Player::~Player()
{
    setMiningBlock(nullptr);
    setAvatarShapes(nullptr, nullptr);
    releaseInventory();
    setAvatar(nullptr);
    if (current == this)
        current = nullptr;
}

ax::Vec2 Player::getBlockUnderBody() const
{
    return WorldZone::pointToBlock(position + ax::Vec2(0.0f, 16.0f));
}

void Player::setAvatarShapes(ChipmunkShape* foot, ChipmunkShape* head)
{
    if (foot)
        foot->retain();
    if (head)
        head->retain();
    if (footShape)
        footShape->release();
    if (headShape)
        headShape->release();
    footShape = foot;
    headShape = head;
    groundContacts = 0;
    headContacts = 0;
}

void Player::setGroundContacts(int32_t count)
{
    groundContacts = std::max(count, 0);
}

void Player::setHeadContacts(int32_t count)
{
    headContacts = std::max(count, 0);
}

void Player::configure(const ax::ValueMap& settings)
{
    readAdminFlag(settings);
    playerId = ax_util::getString(settings, "id", "");
    // Configured for the zone it moved to: a later lost connection returns to the menu again.
    changingZone = false;
}

void Player::readAdminFlag(const ax::ValueMap& settings)
{
    admin = ax_util::getBool(settings, "admin", false);
}

void Player::reset()
{
    setMiningBlock(nullptr);
    floatingText.clear();
    setAvatar(nullptr);
    releaseInventory();
    achievements.clear();
    baseSkills.clear();
    hotbarSlot = 0;
}

// The avatar that shows the text and its timing come with the world; the latest text is what it shows.
void Player::showFloatingText(const std::string& text, const ax::Color3B& color, bool, bool)
{
    floatingText = text;
    floatingTextColor = color;
}


namespace {

void post(std::string_view event, void* userData)
{
    ax::Director::getInstance()->getEventDispatcher()->dispatchCustomEvent(event, userData);
}

bool zoneIsActive()
{
    const WorldZone* zone = WorldZone::getCurrent();
    return zone && zone->getState() == WorldZone::ACTIVE;
}

}

void Player::setAvatar(EntityAnimatedHuman* newAvatar)
{
    if (newAvatar)
        newAvatar->retain();
    if (avatar)
        avatar->release();
    avatar = newAvatar;
}

float Player::getMaxHealth() const
{
    int32_t stamina = std::clamp(getBaseSkill("stamina"), 1, 10);
    return stamina == 10 ? 10.0f : 5.0f + float(stamina - 1) * 0.5f;
}

void Player::setHealth(float value)
{
    float previous = health;
    float maximum = getMaxHealth();
    health = std::clamp(value, 0.0f, maximum);
    float change[3] = {previous, health, maximum};
    post(GameEvents::healthDidChange, change);
    if (health <= 0.0f && previous > 0.0f)
        post(GameEvents::playerDidDie, this);
}

void Player::setFreeze(float value)
{
    if (value == freeze)
        return;
    freeze = value;
    post(GameEvents::freezeDidChange, &freeze);
}

void Player::setBreath(float value)
{
    if (value == breath)
        return;
    breath = value;
    post(GameEvents::breathDidChange, &breath);
}

void Player::playHurtSound(bool heavy)
{
    if (AudioManager* audio = AudioManager::getInstance())
        audio->playSoundVariant("ouch", heavy ? "male.heavy" : "male.light", 0.0f, 0.0f, 0.5f);
}

void Player::setSkill(const std::string& skill, int32_t level)
{
    baseSkills[skill] = level;
    if (skill == "stamina" && health > getMaxHealth())
        setHealth(getMaxHealth());
    if (zoneIsActive())
        post(GameEvents::playerSkillDidChange, nullptr);
}

int32_t Player::getBaseSkill(const std::string& skill) const
{
    auto found = baseSkills.find(skill);
    return found == baseSkills.end() ? 0 : found->second;
}

void Player::addAchievement(const std::string& title, int32_t points)
{
    if (!achievements.insert(title).second || !zoneIsActive())
        return;
    ax::ValueMap achievement;
    achievement["title"] = ax::Value(title);
    achievement["points"] = ax::Value(points);
    ax::Value value(std::move(achievement));
    post(GameEvents::playerDidAchieve, &value);
}

void Player::setInventoryItem(Item* item, int32_t count, uint8_t container, int32_t slot)
{
    auto found = inventory.find(item->code);
    InventoryItem* held = found == inventory.end() ? nullptr : found->second;
    if (!held) {
        held = InventoryItem::create(item);
        held->retain();
        inventory[item->code] = held;
    }
    held->set(count, container, slot);
}

InventoryItem* Player::getInventoryItem(uint16_t code) const
{
    auto found = inventory.find(code);
    return found == inventory.end() ? nullptr : found->second;
}

void Player::clearInventory()
{
    if (accessoryUpdatePending)
        updateAccessories(false);
}

void Player::updateAccessories(bool deferred)
{
    if (deferred) {
        accessoryUpdatePending = true;
        return;
    }
    accessoryUpdatePending = false;
    post(GameEvents::playerAccessoriesDidChange, this);
}

void Player::releaseInventory()
{
    for (const auto& [code, item] : inventory)
        item->release();
    inventory.clear();
    activeItem = nullptr;
}

// Input entry points.

void Player::setFacing(int8_t direction)
{
    if (direction == facing)
        return;
    facing = direction;
    if (avatar)
        avatar->setFlipped(facing < 0);
}

void Player::respawn()
{
    respawnRequestedAt = ax::utils::getTimeInSeconds();
}

void Player::teleport(const std::string&) {}

BaseBlock* Player::interactAt(const ax::Vec2&)
{
    return nullptr;
}

void Player::useItem(Item*, const ax::Vec2&) {}

bool Player::canReachPoint(const ax::Vec2&) const
{
    return true;
}

bool Player::canPlace(Item*, BaseBlock*) const
{
    return true;
}

float Player::getZoomOutFactor() const
{
    return (float(getBaseSkill("perception")) - 4.0f) / 11.0f;
}

bool Player::canUseRangeView() const
{
    return getBaseSkill("perception") > 2;
}

ax::Vec2 Player::getBlockPosition() const
{
    return {position.x / 80.0f, -position.y / 80.0f};
}

void Player::selectHotbarSlot(int64_t slot)
{
    hotbarSlot = slot < 0 ? 9 : (slot < 10 ? slot : 0);
    activeItem = nullptr;
    for (const auto& [code, entry] : inventory)
        if (entry->getContainer() == uint8_t(InventoryContainer::Hotbar) && entry->getSlot() == hotbarSlot)
            activeItem = entry;
    Item* held = activeItem ? activeItem->getItem() : nullptr;
    ax::Director::getInstance()->getEventDispatcher()->dispatchCustomEvent("activeItemDidChange", held);
    if (GameGui* gui = GameGui::getCurrent())
        gui->updateHotbarSelection();
}

int32_t Player::getAccessorySlotCount() const
{
    return 5 + std::clamp(getBaseSkill("stamina"), 1, 10);
}


float Player::getMiningSpeed() const
{
    return 1.0f + 0.75f * float(std::clamp(getBaseSkill("mining"), 0, 15)) / 15.0f;
}

void Player::setMiningBlock(BaseBlock* block)
{
    if (block == miningBlock)
        return;
    if (block)
        block->retain();
    if (miningBlock)
        miningBlock->release();
    miningBlock = block;
}

void Player::addToInventory(Item* item, int64_t delta)
{
    const InventoryItem* held = getInventoryItem(item->code);
    const int64_t count = (held ? held->getCount() : 0) + delta;
    setInventoryItem(item, int32_t(std::clamp<int64_t>(count, 0, INT32_MAX)), held ? held->getContainer() : 0,
        held ? held->getSlot() : -1);
}

}
