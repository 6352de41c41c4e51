/*
 * Holds the current player's state and passes its changes on to the avatar and to event listeners.
 * configure builds the avatar and its physics body from the server's settings, then fills the
 * steam; reset and the destructor take all of that down again. The vital setters share one
 * pattern: refuse non-finite input, clamp, stop if nothing changed, then store and post. Skill
 * levels combine a base value with the best worn bonuses and are cached in effectiveSkills;
 * maximum health, movement forces, ranges and cooldowns are computed from them on demand, so the
 * cache must be emptied whenever a base level or a worn item changes.
 */
#include "world/Player.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include <fmt/format.h>

#include "base/Director.h"
#include "base/Log.h"
#include "base/Utils.h"
#include "base/events/EventDispatcher.h"
#include "base/math/MathUtil.h"
#include "base/scheduling/Scheduler.h"
#include "gui/GameGui.h"
#include "render/WorldRenderer.h"
#include "base/AudioManager.h"
#include "shell/GameManager.h"
#include "base/ValueHelpers.h"
#include "world/EntityAnimatedAvatar.h"
#include "world/GameConfig.h"
#include "base/GameEvents.h"
#include "world/InventoryItem.h"
#include "world/WorldZone.h"
#include "world/definitions/EntityConfig.h"
#include "world/physics/ChipmunkBody.h"
#include "world/physics/ChipmunkShape.h"
#include "world/physics/ChipmunkSpace.h"
#include "world/physics/Physical.h"

namespace kelvor {

namespace {

// Not retained: create sets it and the destructor clears it.
Player* current = nullptr;

// Placed sounds are heard where the current player stands.
ax::Vec2 currentPlayerPosition()
{
    return current ? current->getPosition() : ax::Vec2();
}

constexpr int32_t kAvatarZOrder = 999;
constexpr cpCollisionType kPlayerCollisionType = 2;
constexpr cpBitmask kPlayerFilterBits = 2;
constexpr float kBodyWidth = 64.0f;
constexpr float kBodyHeight = 128.0f;
constexpr float kBoxHeight = 21.333334f;
constexpr float kBodyBottom = 7.68f;

// The level is a share of 15, so b is reached only at the top: the walk factor from 1 to 1.65 is
// about 1.04 at level 1 and 1.65 at level 15.
float skillLerp(float a, float b, int32_t level)
{
    return ax::lerp(a, b, float(level) / 15.0f);
}

// One box of the body: x from left, y from bottom, in points from the body position.
struct BodyBox {
    float left;
    float width;
    float bottom;
    float friction;
};

// The foot box, four rows of half-width boxes (right, then left) and the head box.
std::vector<BodyBox> bodyBoxes()
{
    // The order matters: buildBody takes the first shape as the foot and the last as the head. The
    // foot box is narrower than the 64-point body and the only one with friction.
    std::vector<BodyBox> boxes = {{-28.8f, 57.6f, kBodyBottom, 0.5f}};
    for (int32_t i = 1; i <= 8; ++i) {
        // Two boxes share a row: i = 1 and 2 give row 1, i = 7 and 8 give row 4. Row 1 starts at
        // about 29.0 points and the head box, at five heights, at about 114.3.
        const int32_t row = (i + 1) / 2;
        const float bottom = kBodyBottom + float(row) * kBoxHeight;
        boxes.push_back({i % 2 == 1 ? 0.0f : -32.0f, 32.0f, bottom, 0.0f});
    }
    boxes.push_back({-32.0f, 64.0f, kBodyBottom + 5.0f * kBoxHeight, 0.0f});
    return boxes;
}

}

// Listeners run before this returns, so callers may pass the address of a local; a listener that
// needs the value later must copy it.
void Player::post(std::string_view event, void* userData)
{
    ax::Director::getInstance()->getEventDispatcher()->dispatchCustomEvent(event, userData);
}

bool Player::zoneIsActive()
{
    const WorldZone* zone = WorldZone::getCurrent();
    return zone && zone->getState() == WorldZone::ACTIVE;
}

// The new player is autoreleased and current does not retain it, so the caller must. The listener
// source is a function that reads current at each call, so it follows a replaced player and yields
// the origin when there is none.
Player* Player::create(GameManager* manager)
{
    auto* player = new Player();
    player->gameManager = manager;
    player->autorelease();
    current = player;
    AudioManager::setListenerSource(&currentPlayerPosition);
    return player;
}

Player* Player::getCurrent()
{
    return current;
}

Player::~Player()
{
    // The director lets go of its scheduler before the game manager that holds the player.
    if (ax::Scheduler* scheduler = ax::Director::getInstance()->getScheduler())
        scheduler->unscheduleAllForTarget(this);
    setAvatar(nullptr);
    releaseInventory();
    setMiningBlock(nullptr);
    // A newer player may have taken over already; its pointer must survive the end of the old one.
    if (current == this)
        current = nullptr;
}

double Player::idleRandom(double low, double high)
{
    return std::uniform_real_distribution<double>(low, high)(idleTimes);
}

// Without a zone the timers fall back to system time.
double Player::now()
{
    const WorldZone* zone = WorldZone::getCurrent();
    return zone ? zone->now() : ax::utils::getTimeInSeconds();
}

void Player::configure(const ax::ValueMap& settings)
{
    id = ax_util::getString(settings, "id", "");
    createAvatar(settings);
    setSteam(getMaxSteam());
    // Configured for the zone it moved to: a later lost connection returns to the menu again.
    changingZone = false;
}

void Player::readAdminFlag(const ax::ValueMap& settings)
{
    admin = ax_util::getBool(settings, "admin", false);
}

void Player::beginZone()
{
    teleporting = false;
    // A timeout left over from the teleport that led here would otherwise report a failure in the
    // new zone.
    ax::Director::getInstance()->getScheduler()->unscheduleKey("teleportTimeout", this);
    jetIntensity = 0.0f;
    nextIdleTime = now() + idleRandom(8.0, 15.0);
    if (facing == 1)
        return;
    facing = 1;
    if (avatar)
        avatar->setFlipped(false);
}

void Player::reset()
{
    ax::logInfo("{}[Player] reset\n");
    setAvatar(nullptr);
    releaseInventory();
    achievements.clear();
    accessories.clear();
    equipment.clear();
    // Both maps go together, since a cached effective level would outlive the base level it was
    // computed from.
    baseSkills.clear();
    effectiveSkills.clear();
    moverItem = nullptr;
    stompItem = nullptr;
    hotbarSlot = 0;
    setMiningBlock(nullptr);
    lastHitBlock = nullptr;
    lastPlacedBlock = nullptr;
}

void Player::createAvatar(const ax::ValueMap& settings)
{
    static const ax::ValueMap none;
    const ax::ValueMap& appearance = ax_util::getValueMap(settings, "appearance", none);
    const GameConfig* config = GameConfig::getCurrent();
    EntityConfig* definition = config ? config->getEntityConfig(0) : nullptr;
    EntityAnimatedAvatar* made = definition ? EntityAnimatedAvatar::createLocal(definition, appearance) : nullptr;
    if (!made) {
        ax::logWarn("{}[Player] No avatar: the configuration has no usable entity of code 0\n");
        setAvatar(nullptr);
        return;
    }
    // This must come before buildBody: setAvatar takes the old body out of the space and clears
    // physical, which buildBody then fills from the new avatar.
    setAvatar(made);
    // The new avatar knows nothing of the player's stored state, so the values that outlive an
    // avatar are handed over here.
    avatar->setEntityId(entityId);
    avatar->setFreeze(freeze);
    avatar->setBreath(breath);
    avatar->setPosition(position);
    const WorldRenderer* renderer = WorldRenderer::getCurrent();
    if (ax::Node* layer = renderer ? renderer->getHumanLayer() : nullptr)
        layer->addChildWithZOrder(avatar, kAvatarZOrder);
    buildBody();
}

void Player::buildBody()
{
    physical = avatar->getPhysical();
    if (!physical)
        return;
    physical->createBody();
    for (const BodyBox& box : bodyBoxes()) {
        // Each box is drawn from its own lower left corner at (0, 0); the transform below moves it
        // to its place on the body.
        const std::vector<cpVect> corners = {
            cpv(0, 0), cpv(box.width, 0), cpv(box.width, kBoxHeight), cpv(0, kBoxHeight)};
        ChipmunkPolyShape* shape = ChipmunkPolyShape::create(
            physical->getBody(), corners, cpTransformTranslate(cpv(box.left, box.bottom)), 0.0f);
        shape->setOwner(avatar);
        shape->setElasticity(0.3f);
        shape->setFriction(box.friction);
        physical->addShape(shape);
    }
    physical->rebuildChipmunkObjects();
    physical->setCollisionType(kPlayerCollisionType);
    // Chipmunk ignores collisions between shapes of the same non-zero group; the player's address
    // serves as a group number of its own.
    physical->setFilterGroup(cpGroup(this));
    physical->setFilterBits(kPlayerFilterBits);
    physical->setRotateOwner(false);
    ChipmunkBody* body = physical->getBody();
    if (physicsEnabled)
        body->setMoment(float(cpMomentForBox(body->getMass(), kBodyWidth, kBodyHeight)));
    else
        body->setType(ChipmunkBody::KINEMATIC);
    body->setPosition(cpv(position.x, position.y));
    moveTarget = position;
    const auto& shapes = physical->getShapes();
    setAvatarShapes(shapes.front(), shapes.back());
    physical->addToSpace();
}

void Player::setAvatar(EntityAnimatedAvatar* newAvatar)
{
    if (newAvatar)
        newAvatar->retain();
    // The shapes are let go while the old avatar is still set, so its contact counts return to 0
    // as well.
    setAvatarShapes(nullptr, nullptr);
    if (avatar) {
        // The zone's own space: a space whose zone is gone has let go of the body already.
        const WorldZone* zone = WorldZone::getCurrent();
        // The body has to leave the space before the avatar is released, because physical belongs
        // to the avatar and may be freed with it.
        if (ChipmunkSpace* space = zone ? zone->getSpace() : nullptr; space && physical)
            space->smartRemove(physical);
        avatar->removeFromParent();
        avatar->release();
    }
    physical = nullptr;
    avatar = newAvatar;
}

// The new shapes are retained before the old ones are released, so passing a shape that is already
// set cannot free it.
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
    setGroundContacts(0);
    setHeadContacts(0);
}

void Player::setGroundContacts(int32_t count)
{
    // A surplus separation must not push the count to -1: the next contact would then only bring
    // it to 0 and the player would not count as grounded.
    groundContacts = std::max(count, 0);
    if (avatar)
        avatar->setGroundContacts(groundContacts);
}

void Player::setHeadContacts(int32_t count)
{
    headContacts = std::max(count, 0);
    if (avatar)
        avatar->setHeadContacts(headContacts);
}

void Player::showFloatingText(const std::string& text, const ax::Color3B& color, bool shortDisplay, bool replace)
{
    lastFloatingText = text;
    lastFloatingTextColor = color;
    if (avatar)
        avatar->showFloatingText(text, color, shortDisplay, replace);
}

void Player::setFacing(int8_t direction)
{
    if (direction == facing)
        return;
    facing = direction;
    if (avatar)
        avatar->setFlipped(facing < 0);
}

void Player::setPhysicsEnabled(bool enabled)
{
    if (enabled == physicsEnabled)
        return;
    physicsEnabled = enabled;
    ChipmunkBody* body = physical ? physical->getBody() : nullptr;
    if (!body)
        return;
    if (!enabled) {
        body->setType(ChipmunkBody::KINEMATIC);
        return;
    }
    body->setType(ChipmunkBody::DYNAMIC);
    // Chipmunk discards mass and moment when a body changes type, so both are set after the switch
    // to dynamic. For mass 1 and 64 by 128 points the moment is about 1706.7.
    body->setMass(1.0f);
    body->setMoment(float(cpMomentForBox(1.0, kBodyWidth, kBodyHeight)));
}

// Skills.

void Player::setSkill(const std::string& skill, int32_t level)
{
    const int32_t kept = std::clamp(level, 0, kMaxSkillLevel);
    if (kept != level)
        ax::logWarn("{}[Player] Skill {} level {} kept as {}\n", skill, level, kept);
    // The cached level must go before the stamina branch below, which reads the skill again
    // through getMaxHealth.
    effectiveSkills.erase(skill);
    baseSkills[skill] = kept;
    if (skill == "stamina") {
        // Lower stamina also lowers the maximum: falling from 9 to 3 takes it from 9 to 6, so a
        // health of 8 is cut to 6. The accessory slot count depends on base stamina too, hence the
        // immediate update.
        if (health > getMaxHealth())
            setHealth(getMaxHealth());
        updateAccessories(false);
    }
    if (zoneIsActive())
        post(GameEvents::playerSkillDidChange, nullptr);
}

int32_t Player::getBaseSkill(const std::string& skill) const
{
    auto found = baseSkills.find(skill);
    return found == baseSkills.end() ? 0 : found->second;
}

// Only the largest bonus of the list counts, not the sum: items giving 2 and 3 yield 3. Starting
// at 0 means a negative bonus has no effect.
int32_t Player::bestBonus(const std::vector<Item*>& items, const std::string& skill) const
{
    const std::string key = fmt::format("bonus.{}", skill);
    // Read wide and clamped: a server's bonus past 32 bits must not wrap to a small or negative one.
    int64_t best = 0;
    for (const Item* item : items)
        if (item && item->hasUse(ItemUse::SkillBonus))
            best = std::max(best, ax_util::getInt64(item->config, key, 0));
    return int32_t(std::min<int64_t>(best, kMaxSkillLevel));
}

// The map's gates count from level 0: a player without perception sees no terrain.
int32_t Player::perceptionLevel() const
{
    const int64_t sum =
        int64_t(getBaseSkill("perception")) + bestBonus(accessories, "perception") + bestBonus(equipment, "perception");
    // Unlike getSkill, the lower bound is 0 and nothing is cached.
    return int32_t(std::clamp<int64_t>(sum, 0, kMaxSkillLevel));
}

int32_t Player::getSkill(const std::string& skill) const
{
    if (auto found = effectiveSkills.find(skill); found != effectiveSkills.end())
        return found->second;
    // One best bonus from each group is added: base 6 with accessories of 2 and 3 and equipment of
    // 4 gives 13. With base 10 the sum of 17 is cut to 15.
    const int64_t sum = int64_t(getBaseSkill(skill)) + bestBonus(accessories, skill) + bestBonus(equipment, skill);
    const auto level = int32_t(std::clamp<int64_t>(sum, 1, kMaxSkillLevel));
    effectiveSkills[skill] = level;
    return level;
}

float Player::getWalkForce() const
{
    return skillLerp(1.0f, 1.65f, getSkill("agility")) * 400.0f;
}

float Player::getJumpImpulse() const
{
    return skillLerp(1.0f, 1.4f, getSkill("agility")) * 640.0f;
}

float Player::getSwimFactor() const
{
    return skillLerp(1.0f, 1.7f, getSkill("agility"));
}

float Player::getClimbSpeed() const
{
    return skillLerp(1.2f, 2.2f, getSkill("agility")) * 400.0f;
}

float Player::getBoostFactor() const
{
    const float factor = skillLerp(1.0f, 1.65f, getSkill("engineering"));
    return hasAccessoryUse(ItemUse::Afterburner) ? factor * 1.25f : factor;
}

float Player::getSteamEfficiency() const
{
    return ax_util::lerpClamped(1.0f, 1.5f, float(getSkill("engineering")) / 15.0f);
}

// Level 5 waits 2.5 seconds. From level 10 the result is 1 second, but setSteam starts no cooldown
// there.
float Player::getSteamCooldown() const
{
    return ax_util::lerpClamped(4.0f, 1.0f, float(getSkill("engineering")) / 10.0f);
}

float Player::getMiningSpeed() const
{
    return skillLerp(1.0f, 1.75f, getSkill("mining"));
}

float Player::getPlacingRange() const
{
    const float range = skillLerp(4.0f, 12.0f, getSkill("building"));
    return hasAccessoryUse(ItemUse::BuildingExtension) ? range * 2.0f : range;
}

float Player::getZoomOutFactor() const
{
    // Level 4 is the zero point and 11 levels lead up to 1; level 1 gives about -0.27.
    return ax::lerp(0.0f, 1.0f, float(getSkill("perception") - 4) / 11.0f);
}

bool Player::canSeeTerrainMap() const
{
    return perceptionLevel() > 0;
}

bool Player::canSeeTeleporters() const
{
    return perceptionLevel() > 1;
}

bool Player::canUseRangeView() const
{
    return perceptionLevel() > 2;
}

bool Player::hasAccessoryUse(ItemUse use) const
{
    return std::any_of(accessories.begin(), accessories.end(), [use](const Item* item) {
        return item && item->hasUse(use);
    });
}

// Vital statistics.

float Player::getMaxHealth() const
{
    const int32_t stamina = std::clamp(getSkill("stamina"), 1, 10);
    // The last step is larger than the others: stamina 8 gives 8.5, 9 gives 9, and 10 gives 10
    // rather than 9.5.
    return stamina == 10 ? 10.0f : 5.0f + float(stamina - 1) * 0.5f;
}

void Player::setHealth(float value)
{
    if (!std::isfinite(value)) {
        ax::logWarn("{}[Player] Health {} refused\n", value);
        return;
    }
    float maximum = getMaxHealth();
    const float kept = std::clamp(value, 0.0f, maximum);
    // This also keeps death from repeating: further damage at 0 health is clamped to 0 again and
    // returns before the death events.
    if (kept == health)
        return;
    float change[3] = {health, kept, maximum};
    // The event goes out before the new value is stored, so a listener calling getHealth still
    // sees the old one; the array carries old, new and maximum.
    post(GameEvents::healthDidChange, change);
    health = kept;
    if (avatar)
        avatar->setAlive(health > 0.0f);
    if (health > 0.0f)
        return;
    const GameGui* gui = GameGui::getCurrent();
    std::string message = fmt::format("You have died. {}", gui ? gui->getRespawnHint() : GameGui::kRespawnHint);
    post(GameEvents::deathMessageDidChange, &message);
    post(GameEvents::playerDidDie, nullptr);
}

float Player::getMaxSteam() const
{
    float bonus = 0.0f;
    for (const Item* item : accessories) {
        if (!item || !item->hasUse(ItemUse::SteamBonus))
            continue;
        const float value = ax_util::getFloat(item->config, "bonus", 0.0f);
        // An endless tank would leave steam nothing to fill up to.
        if (std::isfinite(value))
            bonus = std::max(bonus, value);
    }
    return kBaseMaxSteam + bonus;
}

bool Player::canUseSteam() const
{
    return steam > 0.0f && steamCooldownEnd <= now();
}

void Player::setSteam(float value)
{
    if (!std::isfinite(value))
        return;
    const float kept = std::clamp(value, 0.0f, getMaxSteam());
    if (kept == steam)
        return;
    const double time = now();
    if (kept < steam) {
        lastSteamDrop = time;
        // Only running completely dry starts a cooldown, and only below engineering 10.
        if (kept == 0.0f && getSkill("engineering") < 10) {
            steamCooldownEnd = time + getSteamCooldown();
            post(GameEvents::steamCooldownDidBegin, nullptr);
        }
    }
    // The end of a cooldown is noticed only when the steam next changes. Emptied at 100 with
    // engineering 5, it runs to 102.5, and the first change from then on clears it and posts the
    // event.
    if (steamCooldownEnd > 0.0 && steamCooldownEnd <= time) {
        steamCooldownEnd = 0.0;
        post(GameEvents::steamCooldownDidEnd, nullptr);
    }
    steam = kept;
    float posted = kept;
    post(GameEvents::steamDidChange, &posted);
}

void Player::setFreeze(float value)
{
    if (!std::isfinite(value))
        return;
    const float kept = std::clamp(value, 0.0f, 1.0f);
    if (kept == freeze)
        return;
    freeze = kept;
    if (avatar)
        avatar->setFreeze(freeze);
    // Here the value is stored before the event, unlike in setHealth, and listeners receive the
    // address of the field itself.
    post(GameEvents::freezeDidChange, &freeze);
}

void Player::setBreath(float value)
{
    if (!std::isfinite(value))
        return;
    const float kept = std::clamp(value, 0.0f, 1.0f);
    if (kept == breath)
        return;
    breath = kept;
    if (avatar)
        avatar->setBreath(breath);
    post(GameEvents::breathDidChange, &breath);
}

void Player::playHurtSound(bool heavy)
{
    if (AudioManager* audio = AudioManager::getInstance())
        audio->playSoundVariant("ouch", heavy ? "male.heavy" : "male.light", 0.0f, 0.0f, 0.5f);
}

// No item means false, and an item naming no skill passes. As getSkill never returns less than 1,
// a required level of 1 is met by everyone.
bool Player::meetsMiningSkill(const Item* item) const
{
    return item && (item->miningSkill.empty() || getSkill(item->miningSkill) >= item->miningSkillLevel);
}

void Player::addAchievement(const std::string& title, int32_t points)
{
    // The insert runs first, so a title that arrives outside an active zone is recorded without an
    // event and stays silent if it comes again.
    if (!achievements.insert(title).second || !zoneIsActive())
        return;
    ax::ValueMap achievement;
    achievement["title"] = ax::Value(title);
    achievement["points"] = ax::Value(points);
    ax::Value value(std::move(achievement));
    post(GameEvents::playerDidAchieve, &value);
    if (avatar)
        avatar->setFace("happy", 1.0f);
}

void Player::releaseInventory()
{
    // The map holds one reference per entry. Once these are given back, activeItem may point at a
    // freed entry and must be cleared too.
    for (const auto& [code, item] : inventory)
        item->release();
    inventory.clear();
    accessories.clear();
    equipment.clear();
    moverItem = nullptr;
    stompItem = nullptr;
    activeItem = nullptr;
    hotbarSlot = 0;
    // Work deferred for the old inventory is dropped, so a later applyPendingInventoryChanges does
    // not run it on the emptied one.
    pendingResortTabs.clear();
    accessoriesDirty = false;
}

}
