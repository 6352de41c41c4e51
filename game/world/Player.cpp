#include "world/Player.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <random>
#include <set>
#include <vector>

#include <fmt/format.h>

#include "base/Director.h"
#include "base/Log.h"
#include "base/Random.h"
#include "base/Utils.h"
#include "base/actions/Sequence.h"
#include "base/actions/TintTo.h"
#include "base/events/EventDispatcher.h"
#include "base/math/MathUtil.h"
#include "base/scheduling/Scheduler.h"
#include "gui/DefaultInputManager.h"
#include "gui/GameGui.h"
#include "gui/items/ItemContainer.h"
#include "render/Debris.h"
#include "render/WorldRenderer.h"
#include "base/AudioManager.h"
#include "shell/GameManager.h"
#include "base/NodeHelpers.h"
#include "shell/TcpClient.h"
#include "base/ValueHelpers.h"
#include "world/BaseBlock.h"
#include "spine/SkeletonAnimation.h"
#include "spine/runtime/Animation.h"
#include "world/EntityAnimatedAvatar.h"
#include "world/GameConfig.h"
#include "base/GameEvents.h"
#include "world/InventoryItem.h"
#include "world/WorldZone.h"
#include "world/definitions/EntityConfig.h"
#include "world/definitions/Recipe.h"
#include "world/physics/ChipmunkBody.h"
#include "world/physics/ChipmunkShape.h"
#include "world/physics/ChipmunkSpace.h"
#include "world/physics/Physical.h"

namespace kelvor {

namespace {

Player* current = nullptr;

constexpr float kBlockSize = 80.0f;
constexpr int32_t kAvatarZOrder = 999;
constexpr cpCollisionType kPlayerCollisionType = 2;
constexpr cpBitmask kPlayerFilterBits = 2;
constexpr float kBodyWidth = 64.0f;
constexpr float kBodyHeight = 128.0f;
constexpr float kBoxHeight = 21.333334f;
constexpr float kBodyBottom = 7.68f;

void post(std::string_view event, void* userData)
{
    ax::Director::getInstance()->getEventDispatcher()->dispatchCustomEvent(event, userData);
}

bool zoneIsActive()
{
    const WorldZone* zone = WorldZone::getCurrent();
    return zone && zone->getState() == WorldZone::ACTIVE;
}

float skillLerp(float a, float b, int32_t level)
{
    return ax::lerp(a, b, float(level) / 15.0f);
}

bool finite(const ax::Vec2& point)
{
    return std::isfinite(point.x) && std::isfinite(point.y);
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
    std::vector<BodyBox> boxes = {{-28.8f, 57.6f, kBodyBottom, 0.5f}};
    for (int32_t i = 1; i <= 8; ++i) {
        const int32_t row = (i + 1) / 2;
        const float bottom = kBodyBottom + float(row) * kBoxHeight;
        boxes.push_back({i % 2 == 1 ? 0.0f : -32.0f, 32.0f, bottom, 0.0f});
    }
    boxes.push_back({-32.0f, 64.0f, kBodyBottom + 5.0f * kBoxHeight, 0.0f});
    return boxes;
}

}

Player* Player::create(GameManager* manager)
{
    auto* player = new Player();
    player->gameManager = manager;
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
    // The director lets go of its scheduler before the game manager that holds the player.
    if (ax::Scheduler* scheduler = ax::Director::getInstance()->getScheduler())
        scheduler->unscheduleAllForTarget(this);
    setAvatar(nullptr);
    releaseInventory();
    setMiningBlock(nullptr);
    if (current == this)
        current = nullptr;
}

double Player::idleRandom(double low, double high)
{
    return std::uniform_real_distribution<double>(low, high)(idleTimes);
}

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
    setAvatar(made);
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
    setAvatarShapes(nullptr, nullptr);
    if (avatar) {
        // The zone's own space: a space whose zone is gone has let go of the body already.
        const WorldZone* zone = WorldZone::getCurrent();
        if (ChipmunkSpace* space = zone ? zone->getSpace() : nullptr; space && physical)
            space->smartRemove(physical);
        avatar->removeFromParent();
        avatar->release();
    }
    physical = nullptr;
    avatar = newAvatar;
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
    setGroundContacts(0);
    setHeadContacts(0);
}

void Player::setGroundContacts(int32_t count)
{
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

ax::Vec2 Player::getPosition() const
{
    if (!physical || !physical->getBody())
        return position;
    const cpVect body = physical->getPosition();
    return {float(body.x), float(body.y)};
}

void Player::setPosition(const ax::Vec2& point)
{
    if (!finite(point)) {
        ax::logWarn("{}[Player] Position ({}, {}) refused\n", point.x, point.y);
        return;
    }
    position = point;
    // Until the input manager holds a direction, the player stays where it was put.
    moveTarget = point;
    if (physical && physical->getBody())
        physical->setPosition(cpv(point.x, point.y));
    if (avatar)
        avatar->setPosition(point);
}

ax::Vec2 Player::getBlockPosition() const
{
    const ax::Vec2 point = getPosition();
    return {point.x / kBlockSize, -point.y / kBlockSize};
}

ax::Vec2 Player::getBlockUnderBody() const
{
    return WorldZone::pointToBlock(getPosition() + ax::Vec2(0.0f, 16.0f));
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
    body->setMass(1.0f);
    body->setMoment(float(cpMomentForBox(1.0, kBodyWidth, kBodyHeight)));
}

// Skills.

void Player::setSkill(const std::string& skill, int32_t level)
{
    const int32_t kept = std::clamp(level, 0, kMaxSkillLevel);
    if (kept != level)
        ax::logWarn("{}[Player] Skill {} level {} kept as {}\n", skill, level, kept);
    effectiveSkills.erase(skill);
    baseSkills[skill] = kept;
    if (skill == "stamina") {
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
    return int32_t(std::clamp<int64_t>(sum, 0, kMaxSkillLevel));
}

int32_t Player::getSkill(const std::string& skill) const
{
    if (auto found = effectiveSkills.find(skill); found != effectiveSkills.end())
        return found->second;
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
    if (kept == health)
        return;
    float change[3] = {health, kept, maximum};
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
        if (kept == 0.0f && getSkill("engineering") < 10) {
            steamCooldownEnd = time + getSteamCooldown();
            post(GameEvents::steamCooldownDidBegin, nullptr);
        }
    }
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

bool Player::meetsMiningSkill(const Item* item) const
{
    return item && (item->miningSkill.empty() || getSkill(item->miningSkill) >= item->miningSkillLevel);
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
    if (avatar)
        avatar->setFace("happy", 1.0f);
}

void Player::releaseInventory()
{
    for (const auto& [code, item] : inventory)
        item->release();
    inventory.clear();
    accessories.clear();
    equipment.clear();
    moverItem = nullptr;
    stompItem = nullptr;
    activeItem = nullptr;
    hotbarSlot = 0;
    pendingResortTabs.clear();
    accessoriesDirty = false;
}

// Movement and animation.

namespace {

constexpr uint8_t kPositionMessage = 5;
constexpr double kPositionInterval = 0.2;
constexpr double kProximityInterval = 1.0 / 3.0;
constexpr float kMaxSpeed = 960.0f;
constexpr float kSwimMaxSpeed = 192.0f;
constexpr float kAvatarRaise = 7.68f;
constexpr float kAvatarSnapDistance = 80.0f;
constexpr double kWalkRamp = 0.25;
constexpr double kRespawnFade = 0.667;
constexpr float kFlourishFallback = 5.0f;
constexpr float kWireScale = 1.25f;
const ax::Color3B kRespawnColor(255, 127, 0);

float approach(float value, float target, float dt, float response)
{
    return value + (target - value) * dt / (dt + response);
}

float unitRandom()
{
    return ax::random(0.0f, 1.0f);
}

// 0 within float precision of zero, else -1 or 1.
float signOf(float value)
{
    if (std::fabs(value) < 1.1920929e-7f)
        return 0.0f;
    return value < 0.0f ? -1.0f : 1.0f;
}

constexpr float kDebrisChance = 10.0f;

// Uniform in [-1, 1] from the standard rand generator.
float randomSpread()
{
    return float(ax::rand()) / float(ax::randMax) * 2.0f - 1.0f;
}

void launchDebris(Debris* debris, const ax::Vec2& velocity)
{
    if (debris && debris->getPhysical() && finite(velocity))
        debris->getPhysical()->setVelocity(cpv(velocity.x, velocity.y));
}

BaseBlock* blockAtCell(WorldZone* zone, float x, float y)
{
    if (!zone || !std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > 1e6f || std::fabs(y) > 1e6f)
        return nullptr;
    return zone->getBlock(int32_t(x), int32_t(y), false);
}

}

ax::Vec2 Player::getVelocity() const
{
    if (!physical || !physical->getBody())
        return {};
    const cpVect velocity = physical->getVelocity();
    return {float(velocity.x), float(velocity.y)};
}

void Player::setBodyPosition(const ax::Vec2& point)
{
    if (physical && finite(point))
        physical->setPosition(cpv(point.x, point.y));
}

void Player::setVelocity(const ax::Vec2& velocity)
{
    if (physical && finite(velocity))
        physical->setVelocity(cpv(velocity.x, velocity.y));
}

void Player::applyImpulse(const ax::Vec2& impulse)
{
    ChipmunkBody* body = physical ? physical->getBody() : nullptr;
    if (body && finite(impulse))
        body->applyImpulseAtLocalPoint(cpv(impulse.x, impulse.y), cpvzero);
}

double Player::lastInputTime() const
{
    const DefaultInputManager* input = gameManager ? gameManager->getInputManager() : nullptr;
    return input ? input->getLastInputTime() : -1e9;
}

// The skeleton animation that the avatar's kind plays for the name.
float Player::animationSeconds(const std::string& animation) const
{
    const EntityConfig* definition = avatar ? avatar->getConfig() : nullptr;
    const spine::SkeletonAnimation* skeleton = avatar ? avatar->getSkeleton() : nullptr;
    const int index = definition ? definition->getAnimationIndex(animation) : -1;
    if (!skeleton || index < 0)
        return kFlourishFallback;
    const spine::Animation* found = skeleton->findAnimation(definition->animations[size_t(index)].sequence);
    return found && found->getDuration() > 0.0f ? found->getDuration() : kFlourishFallback;
}

void Player::update(float dt)
{
    if (!avatar || !physical || !physical->getBody())
        return;
    const double time = now();
    WorldZone* zone = WorldZone::getCurrent();
    if (BaseBlock* block = zone ? zone->getBlockAtPoint(getPosition() + ax::Vec2(0.0f, 16.0f)) : nullptr)
        liquidDepth = uint8_t(std::min<int>(block->getLiquidMod(), BaseBlock::kMaxLiquidMod) * 2);
    if (time >= nextIdleTime) {
        if (!idleAnimation.empty()) {
            nextIdleTime = time + idleRandom(10.0, 15.0);
            idleAnimation.clear();
        } else {
            idleAnimation = liquidDepth > 4 ? fmt::format("swim-idle-flourish-{}", ax::random(1, 4))
                                            : fmt::format("idle-{}", ax::random(2, 5));
            nextIdleTime = time + animationSeconds(idleAnimation);
        }
    }
    if (lastInputTime() + 0.5 > time) {
        nextIdleTime = time + idleRandom(8.0, 10.0);
        idleAnimation.clear();
    }
    std::string animation = idleAnimation;
    if (animation.empty())
        animation = liquidDepth > 3 ? "swim-idle" : "idle-1";
    if (physicsEnabled)
        animation = drive(dt, time, std::move(animation));
    else
        animation = "falling-1";
    if (stickiness > 0.01f)
        setVelocity(getVelocity() * std::clamp(1.0f - stickiness, 0.1f, 1.0f));
    fadeForRespawn(dt, time);
    stickiness = std::clamp(stickiness - dt, 0.0f, 1.0f);
    physical->getBody()->setAngle(0.0f);
    avatar->update(dt);
    if (avatar->isAlive() && isGrounded())
        lastGroundTime = time;
    avatar->setRotation(ax_util::lerpClamped(avatar->getRotation(), 0.0f, dt * 2.3125f));
    if (avatar->isAlive())
        avatar->playAnimationNamed(animation);
    placeAvatar(dt);
    if (time >= nextPositionSend) {
        sendPosition();
        nextPositionSend = time + kPositionInterval;
    }
    jetIntensity = approach(jetIntensity, 0.0f, dt, 1.0f);
    if (AudioManager* audio = AudioManager::getInstance())
        audio->setAmbience("jetpack", jetIntensity, jetIntensity);
    if (time > lastSteamDrop + 0.5)
        setSteam(steam + dt);
    useNearbyBlocks(time);
    swinging = false;
    applyPendingInventoryChanges();
}

void Player::useNearbyBlocks(double time)
{
    WorldZone* zone = WorldZone::getCurrent();
    if (!zone || time <= nextProximityCheck)
        return;
    nextProximityCheck = time + kProximityInterval;
    const ax::Vec2 here(getPosition().x / kBlockSize, -getPosition().y / kBlockSize);
    const ax::Rect around(here.x - 5.0f, here.y - 5.0f, 10.0f, 10.0f);
    zone->getBlocksInRect(around, nearbyBlocks);
    for (BaseBlock* block : nearbyBlocks) {
        const Item* item = block->getFrontItem();
        if (!item || item->useProximity <= 0.0f)
            continue;
        if ((ax::Vec2(block->getX(), block->getY()) - here).length() >= item->useProximity || !canReachBlock(block))
            continue;
        block->use(BlockLayer::Front);
    }
}

std::string Player::drive(float dt, double time, std::string animation)
{
    const ax::Vec2 pos = getPosition();
    ax::Vec2 vel = getVelocity();
    const float dx = moveTarget.x - pos.x;
    const float dy = moveTarget.y - pos.y;
    const bool hover = moverItem && moverItem->hasUse(ItemUse::Hover);
    const bool grounded = isGrounded();
    if (liquidDepth >= 5) {
        walkStarted = false;
        if (walking)
            animation = "swim-1";
        else if (jetIntensity > 0.5f)
            animation = "fly";
    } else if (grounded || lastGroundTime + 0.1 > time) {
        if (!walking) {
            vel.x = ax_util::lerpClamped(vel.x, 0.0f, dt * 24.0f);
            setVelocity(vel);
            walkStarted = false;
        } else {
            if (!walkStarted) {
                walkStart = time;
                walkStarted = true;
            }
            if (time > avatar->getLastFootstepTime() + 0.3)
                avatar->playFootstep(true);
            animation = std::fabs(vel.x) >= 320.0f && time >= walkStart + kWalkRamp ? "run" : "walk";
        }
    } else {
        walkStarted = false;
        if (jetIntensity > 0.5f)
            animation = "fly";
        else if (!hover && time > lastGroundTime + 3.0 && time > lastJumpIntent + 3.333)
            animation = "flail";
        else
            animation = "falling-1";
    }
    stomping = false;
    bool assist = false;
    const float upThreshold = (grounded ? 0.5f : 0.2f) * kBlockSize;
    const bool upIntent = dy > upThreshold;
    if (upIntent) {
        lastJumpIntent = time;
        assist = moverItem && (canUseSteam() || hasAccessoryUse(ItemUse::Afterburner));
    }
    if (std::fabs(dx) > 4.0f) {
        float force = grounded ? getWalkForce() : (hover && !assist ? 100.0f : 400.0f);
        if (time < walkStart + kWalkRamp)
            force *= 0.8f;
        if (dx < 0.0f)
            force = -force;
        if ((force > 0.0f && force > vel.x) || (force < 0.0f && vel.x > force))
            applyImpulse(ax::Vec2(force * dt * 15.0f, 0.0f));
    }
    float liquidFactor = 1.0f;
    ChipmunkBody* body = physical->getBody();
    if (!upIntent) {
        if (grounded) {
        } else if (hover) {
            float factor = 0.85f;
            if (dy > -10.0f) {
                WorldRenderer* renderer = WorldRenderer::getCurrent();
                if (renderer && moverItem->emitter && unitRandom() < dt) {
                    const ax::Vec2 puff(pos.x - float(facing) * 20.0f, pos.y + 152.0f);
                    launchDebris(renderer->spawnDebrisWithChance(moverItem->emitter, puff, kDebrisChance),
                        ax::Vec2(randomSpread() * 80.0f, -80.0f));
                }
                applyImpulse(getVelocity() * (dt * body->getMass() * -3.0f));
                setSteam(steam - moverItem->rate * 0.2f * dt / getSteamEfficiency());
                factor = 0.95f;
            }
            ChipmunkSpace* space = ChipmunkSpace::getCurrent();
            const cpVect gravity = space ? space->getGravity() : cpvzero;
            applyImpulse(ax::Vec2(float(gravity.x), float(gravity.y)) * (-dt * body->getMass() * factor));
        } else if (stompItem && dy <= -60.0f && canUseSteam() && stomp(stompItem, dt)) {
            animation = "stomp-1";
        }
    } else {
        const bool climbed = climbNearby(dt);
        if (climbed)
            animation = "climb";
        if (liquidDepth >= 4) {
            if (assist) {
                boost(moverItem, dt);
                liquidFactor = 0.5f;
            } else {
                applyImpulse(ax::Vec2(0.0f, getSwimFactor() * kBlockSize * dt * 15.0f));
                animation = "swim-1";
                liquidFactor = 0.9f;
            }
        } else if (climbed) {
        } else if (grounded) {
            if (time > lastJumpOrBoost + 0.3) {
                applyImpulse(ax::Vec2(0.0f, getJumpImpulse()));
                lastJumpIntent = lastJumpOrBoost = time;
                animation = "fly";
            }
        } else if (assist && time > lastJumpOrBoost + 0.5) {
            boost(moverItem, dt);
        }
    }
    if (time < levelUpUntil)
        animation = "cheer";
    if (dy > 40.0f && std::fabs(dx) < 27.6f && avatar->getHeadContacts() < 1) {
        setVelocity(ax::Vec2(0.0f, getVelocity().y));
        const ax::Vec2 under = getBlockUnderBody();
        if (BaseBlock* block = blockAtCell(WorldZone::getCurrent(), std::trunc(under.x), std::trunc(under.y))) {
            ax::Vec2 point = getPosition();
            point.x = ax_util::lerpClamped(point.x, (float(block->getX()) + 0.5f) * kBlockSize, dt * 3.0f);
            setBodyPosition(point);
        }
    }
    Item* ground = avatar->getGroundItem();
    if (grounded && ground && ground->hasUse(ItemUse::Move)) {
        const float direction = avatar->getGroundMod() != 0 ? -1.0f : 1.0f;
        applyImpulse(ax::Vec2(ground->power * kBlockSize * 20.0f * dt * direction, 0.0f));
    }
    float cap = kMaxSpeed;
    if (liquidDepth > 0) {
        const float swimCap = ax_util::lerpClamped(kMaxSpeed, kSwimMaxSpeed, liquidFactor) * getSwimFactor();
        cap = ax_util::lerpClamped(kMaxSpeed, swimCap, float(liquidDepth) / 6.0f);
    }
    if (stomping)
        cap *= stompItem->power + 0.05f;
    vel = getVelocity();
    if (vel.length() > cap)
        setVelocity(vel.getNormalized() * cap);
    return animation;
}

// The ladder under the body or up to one column left and three rows down, for items that reach it.
bool Player::climbNearby(float dt)
{
    WorldZone* zone = WorldZone::getCurrent();
    const ax::Vec2 under = getBlockUnderBody();
    for (int32_t i = 0; i <= 1; ++i)
        for (int32_t j = 0; j <= 3; ++j) {
            BaseBlock* block = blockAtCell(zone, std::trunc(under.x - float(i)), std::trunc(under.y + float(j)));
            const Item* item = block ? block->getFrontItem() : nullptr;
            if (item && item->width >= i + 1 && item->height >= j + 1 && climb(block, dt))
                return true;
        }
    return false;
}

bool Player::climb(BaseBlock* block, float dt)
{
    const Item* item = block ? block->getFrontItem() : nullptr;
    if (!item || !item->hasUse(ItemUse::Climb))
        return false;
    ax::Vec2 point = getPosition();
    const float centre = (float(block->getX()) + 0.5f) * kBlockSize + float(item->width - 1) * 40.0f;
    point.x = ax_util::lerpClamped(point.x, centre, dt * 3.0f);
    ax::Vec2 vel = getVelocity();
    vel.x = ax_util::lerpClamped(vel.x, 0.0f, dt * 10.0f);
    vel.y = ax_util::lerpClamped(vel.y, getClimbSpeed(), dt * 10.0f);
    setBodyPosition(point);
    setVelocity(vel);
    return true;
}

void Player::boost(Item* item, float dt)
{
    if (!item)
        return;
    const ax::Vec2 pos = getPosition();
    const float toward = moveTarget.x - pos.x;
    const bool afterburner = hasAccessoryUse(ItemUse::Afterburner);
    const float push = getBoostFactor() * item->power * kBlockSize * dt;
    applyImpulse(ax::Vec2(signOf(toward) * push, push * 21.5f));
    avatar->setRotation(ax_util::lerpClamped(avatar->getRotation(), toward / kBlockSize * 42.0f, dt * 1.75f));
    const ax::Vec2 vel = getVelocity();
    emitTrail(item, avatar->getPosition() + ax::Vec2(-float(facing) * 40.0f, 16.0f), ax::Vec2(-vel.x, -320.0f));
    if (!afterburner)
        setSteam(steam - dt * item->rate / getSteamEfficiency());
    jetIntensity = ax_util::lerpClamped(jetIntensity, 1.0f, dt * 2.0f);
}

bool Player::stomp(Item* item, float dt)
{
    if (!item || now() < lastStompTime + item->attackInterval)
        return false;
    const float side = signOf(moveTarget.x - getPosition().x);
    applyImpulse(ax::Vec2(dt * kBlockSize * side * 0.33f, dt * kBlockSize * item->power * -21.5f * 8.0f));
    avatar->setRotation(ax_util::lerpClamped(avatar->getRotation(), 0.0f, dt * 4.0f));
    const float r = ax::rand() % 2 == 0 ? 1.0f : -1.0f;
    emitTrail(item, avatar->getPosition() + ax::Vec2(0.0f, 40.0f * r), ax::Vec2(320.0f * r, -80.0f));
    setSteam(steam - dt * item->rate / getSteamEfficiency());
    stomping = true;
    return true;
}

// The pool may refuse a launch: the trail then skips that debris.
void Player::emitTrail(Item* item, const ax::Vec2& point, const ax::Vec2& velocity)
{
    const double time = now();
    if (time < nextEmitTime || !item || !item->emitter)
        return;
    nextEmitTime = time + 1.0 / 60.0;
    WorldRenderer* renderer = WorldRenderer::getCurrent();
    if (!renderer)
        return;
    launchDebris(renderer->spawnDebrisWithChance(item->emitter, point, kDebrisChance), velocity);
    if (item->power <= 1.25f)
        return;
    Debris* flame = renderer->spawnDebrisWithChance(item->emitter, point, kDebrisChance);
    if (!flame)
        return;
    flame->setScale(flame->getScale() * 0.6f);
    launchDebris(flame, getVelocity() * 0.9f + ax::Vec2(randomSpread() * 40.0f, randomSpread() * 40.0f));
    if (hasAccessoryUse(ItemUse::Afterburner)) {
        flame->setColor(ax::Color3B(255, 255, 0));
        flame->runAction(ax::Sequence::createWithTwoActions(
            ax::TintTo::create(0.5f, ax::Color3B(255, 50, 0)), ax::TintTo::create(0.5f, ax::Color3B(30, 30, 30))));
    } else {
        flame->setColor(ax::Color3B(255, 220, 0));
        flame->runAction(ax::TintTo::create(1.0f, ax::Color3B(60, 60, 60)));
    }
}

void Player::standOnBlock(BaseBlock* block)
{
    if (!physicsEnabled || !avatar)
        return;
    avatar->touchGround(block);
    if (!stomping || liquidDepth >= 3 || !stompItem)
        return;
    if (WorldRenderer* renderer = WorldRenderer::getCurrent())
        renderer->playEffect("bomb-stomp", int64_t(stompItem->power * 2.0f), avatar->getPosition());
    lastStompTime = now();
}

void Player::touchEntity(Entity* entity)
{
    const EntityConfig* definition = entity ? entity->getConfig() : nullptr;
    if (definition)
        stickiness = std::max(stickiness, definition->obstacle);
}

void Player::afterPhysicsStep()
{
    if (!physicsEnabled || !physical || !physical->getBody())
        return;
    ax::Vec2 vel = getVelocity();
    if (vel.x == 0.0f)
        return;
    ChipmunkSpace* space = ChipmunkSpace::getCurrent();
    if (!space)
        return;
    const ax::Vec2 pos = getPosition();
    const float x = pos.x + signOf(vel.x) * 32.0f;
    const cpShapeFilter ledges = {CP_NO_GROUP, 1024, 1024};
    if (space->segmentQueryFirst(cpv(x, pos.y + 128.0f), cpv(x, pos.y + 12.8f), 0.0f, ledges)) {
        vel.x = 0.0f;
        setVelocity(vel);
    }
}

void Player::fadeForRespawn(float dt, double time)
{
    const float f =
        respawnRequestedAt > 0.0 ? std::clamp(float((time - respawnRequestedAt) / kRespawnFade), 0.0f, 1.0f) : 0.0f;
    int target = int((1.0f - f) * 200.0f + 55.0f);
    if (avatar->isStealthed())
        target = std::min(target, 32);
    avatar->setOpacity(uint8_t(ax_util::lerpByte(avatar->getOpacity(), target, dt * 3.0f, true)));
    const ax::Color3B goal = ax_util::lerpColor3B(ax::Color3B::WHITE, kRespawnColor, f, false);
    avatar->setColor(ax_util::lerpColor3B(avatar->getColor(), goal, dt * 3.0f, true));
}

void Player::placeAvatar(float dt)
{
    const ax::Vec2 pos = getPosition();
    const ax::Vec2 goal(pos.x, pos.y + kAvatarRaise);
    const ax::Vec2 shown = avatar->getPosition();
    if ((shown - goal).length() > kAvatarSnapDistance) {
        avatar->setPosition(goal);
        return;
    }
    avatar->setPosition(ax::Vec2(approach(shown.x, goal.x, dt, 0.01f), approach(shown.y, goal.y, dt, 0.01f)));
}

// Wire units: a block is 100, y grows downwards from the zone's top, the body point one block up.
void Player::sendPosition()
{
    const ax::Vec2 pos = getPosition();
    const ax::Vec2 vel = getVelocity();
    // Refilled in place: five messages a second need no list of their own.
    positionMessage.clear();
    positionMessage.emplace_back(pos.x * kWireScale);
    positionMessage.emplace_back((pos.y + kBlockSize) * -kWireScale);
    positionMessage.emplace_back(vel.x * kWireScale);
    positionMessage.emplace_back(vel.y * -kWireScale);
    positionMessage.emplace_back(int32_t(facing));
    positionMessage.emplace_back(aimPoint.x * kWireScale);
    positionMessage.emplace_back(aimPoint.y * -kWireScale);
    positionMessage.emplace_back(int32_t(avatar->getCurrentAnimation()));
    send(kPositionMessage, positionMessage);
}

void Player::send(uint8_t messageId, const ax::ValueVector& arguments) const
{
    TcpClient::post(gameManager ? gameManager->getTcpClient() : nullptr, messageId, arguments);
}

// Death, respawn and teleport.

namespace {
constexpr uint8_t kTeleportMessage = 24;
constexpr uint8_t kRespawnMessage = 26;
constexpr uint32_t kAlertNotification = 1;
}

void Player::respawn()
{
    if (respawnRequestedAt > 0.0)
        return;
    if (health <= 0.0f) {
        std::string message = "Respawning...";
        post(GameEvents::deathMessageDidChange, &message);
    }
    respawnRequestedAt = now();
    if (AudioManager* audio = AudioManager::getInstance())
        audio->playSound("respawn", 1.0f, 0.0f, 1.0f);
    ax_util::scheduleOnce([this](float) { send(kRespawnMessage, {ax::Value(0)}); }, this, kRespawnDelay, "respawn");
}

void Player::teleport(const std::string& zoneId)
{
    if (AudioManager* audio = AudioManager::getInstance()) {
        audio->stopAmbience();
        audio->playSound("teleport", 1.0f, 0.0f, 0.5f);
    }
    teleporting = true;
    // The server ends the link and the next sign-in lands in the new zone.
    changingZone = true;
    if (gameManager)
        gameManager->showOverlay(true);
    ax::logInfo("{}===== Teleporting to zone {} =====\n", zoneId);
    if (GameGui* gui = GameGui::getCurrent())
        gui->deactivateZoneTeleport();
    send(kTeleportMessage, {ax::Value(zoneId)});
    ax_util::scheduleOnce([this](float) { giveUpTeleport(); }, this, kTeleportTimeout, "teleportTimeout");
}

void Player::giveUpTeleport()
{
    if (!teleporting)
        return;
    ax::logWarn("{}[Player] No zone arrived for the teleport; giving control back\n");
    teleporting = false;
    changingZone = false;
    if (!gameManager)
        return;
    gameManager->hideOverlay();
    gameManager->notify(kAlertNotification, ax::Value(kTeleportFailed));
}

// Mining and item use.

namespace {

constexpr uint8_t kMinedMessage = 11;
constexpr uint8_t kPlacedMessage = 12;
constexpr double kHitInterval = 0.1;
constexpr double kPlaceRefusal = 1.0;
constexpr double kConsumeCooldown = 1.0;
constexpr int32_t kRefusalHit = 3;
constexpr uint8_t kLiquidPlaceMod = 5;
constexpr uint8_t kMirroredPlaceMod = 4;

int32_t wireLayer(BlockLayer layer)
{
    return int32_t(layer) - 1;
}

ax::ValueVector blockMessage(const BaseBlock* block, BlockLayer layer, uint16_t code, uint8_t mod)
{
    return {ax::Value(int32_t(block->getX())), ax::Value(int32_t(block->getY())), ax::Value(wireLayer(layer)),
        ax::Value(int32_t(code)), ax::Value(int32_t(mod))};
}

// Smashing steps a decay stage on: 0 or 1 to 2, 2 to 3, then 4.
uint8_t nextDecayStage(uint8_t mod)
{
    if (mod <= 1)
        return 2;
    return mod == 2 ? 3 : 4;
}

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

void Player::stopMining()
{
    if (miningBlock)
        miningBlock->cancelMining();
}

// Without the game manager (a zone run on its own) the alert still reaches whoever listens for it.
void Player::alert(const std::string& text) const
{
    if (gameManager) {
        gameManager->notify(kAlertNotification, ax::Value(text));
        return;
    }
    ax::Value value(text);
    ax::Director::getInstance()->getEventDispatcher()->dispatchCustomEvent("alert", &value);
}

bool Player::canUseItems() const
{
    return health > 0.0f && (!avatar || avatar->isAlive());
}

bool Player::meetsSkill(const std::string& skill, int32_t level) const
{
    return skill.empty() || level <= 0 || getSkill(skill) >= level;
}

bool Player::canReachBlock(BaseBlock* target) const
{
    WorldZone* zone = WorldZone::getCurrent();
    if (!zone || !target)
        return false;
    const float lift = avatar ? avatar->getContentSize().height / 2 : 0.0f;
    const BaseBlock* standing = zone->getBlockAtPoint(getPosition() + ax::Vec2(0.0f, lift));
    if (!standing)
        return false;
    const int32_t tx = target->getX();
    const int32_t ty = target->getY();
    const int32_t ex = standing->getX();
    const int32_t ey = standing->getY();
    const auto distance = int32_t(ax_util::distance(float(ex), float(ey), float(tx), float(ty)));
    if (distance > 2)
        return false;
    if (distance <= 1)
        return true;
    // Two cells away on an axis: the cell beside the target on the side of the player must let the reach through.
    const struct {
        bool holds;
        int32_t x;
        int32_t y;
    } cases[] = {{tx == ex - 2, tx + 1, ty}, {tx == ex + 2, tx - 1, ty}, {ty == ey - 2, tx, ty + 1},
        {ty == ey + 2, tx, ty - 1}};
    for (const auto& c : cases) {
        const BaseBlock* between = c.holds ? zone->getBlock(c.x, c.y, false) : nullptr;
        if (between && !between->isFrontWhole())
            return true;
    }
    return false;
}

bool Player::canReachPoint(const ax::Vec2& point) const
{
    WorldZone* zone = WorldZone::getCurrent();
    return zone && canReachBlock(zone->getBlockAtPoint(point));
}

bool Player::canPlace(Item* item, BaseBlock* target) const
{
    WorldZone* zone = WorldZone::getCurrent();
    if (!zone || !item || !target)
        return false;
    if (!item->fieldPlace && target->isProtected())
        return false;
    if (item->reach && !canReachBlock(target))
        return false;
    const ax::Vec2 under = getBlockUnderBody();
    if (!(ax_util::distance(under.x, under.y, float(target->getX()), float(target->getY())) < getPlacingRange()))
        return false;
    const int32_t w = std::max<int32_t>(item->width, 1);
    const int32_t h = std::max<int32_t>(item->height, 1);
    if (item->tileable || (w == 1 && h == 1))
        return target->canPlaceItem(item);
    // The footprint grows right and upward from its bottom-left cell.
    for (int32_t x = target->getX(); x < target->getX() + w; ++x)
        for (int32_t y = target->getY() - h + 1; y <= target->getY(); ++y) {
            const BaseBlock* cell = zone->getBlock(x, y, false);
            if (!cell || !cell->canPlaceItem(item))
                return false;
        }
    return true;
}

bool Player::place(InventoryItem* inv, const ax::Vec2& point)
{
    WorldZone* zone = WorldZone::getCurrent();
    if (!zone || now() < placeRefusedUntil || !inv || inv->getQuantity() < 1)
        return false;
    Item* item = inv->getItem();
    BaseBlock* block = zone->getBlockAtPoint(point);
    if (!block || !canPlace(item, block)) {
        // Holding the button over the block just placed stays quiet.
        if (block == lastPlacedBlock)
            return false;
        if (AudioManager* audio = AudioManager::getInstance())
            audio->playSound("error", 1.0f, 0.0f, 0.3f);
        return false;
    }
    if (!meetsSkill(item->placingSkill, item->placingSkillLevel)) {
        alert(fmt::format("You need {} skill level {} to place that.", item->placingSkill, item->placingSkillLevel));
        placeRefusedUntil = now() + kPlaceRefusal;
        return false;
    }
    uint8_t mod = item->layer == BlockLayer::Liquid ? kLiquidPlaceMod : item->placeMod;
    if (item->isMirrored && facing == -1)
        mod = kMirroredPlaceMod;
    block->setItemAndMod(item->layer, item->code, mod);
    inv->setQuantity(inv->getQuantity() - 1);
    send(kPlacedMessage, blockMessage(block, item->layer, item->code, mod));
    if (AudioManager* audio = AudioManager::getInstance())
        audio->playClick();
    lastPlacedBlock = block;
    return true;
}

BaseBlock* Player::findMiningTarget(const ax::Vec2& point, BlockLayer& layer) const
{
    WorldZone* zone = WorldZone::getCurrent();
    if (!zone || !canReachPoint(point) || !zone->getBlockAtPoint(point))
        return nullptr;
    const ax::Vec2 cell = WorldZone::pointToBlock(point);
    for (BlockLayer candidate : {BlockLayer::Front, BlockLayer::Back}) {
        if (BaseBlock* block = zone->findCoveringBlock(int32_t(cell.x), int32_t(cell.y), candidate, false)) {
            layer = candidate;
            return block;
        }
    }
    return nullptr;
}

BaseBlock* Player::mine(const ax::Vec2& point, InventoryItem* inv)
{
    minedThisFrame = true;
    Item* held = inv ? inv->getItem() : nullptr;
    BlockLayer layer = BlockLayer::None;
    BaseBlock* target = findMiningTarget(point, layer);
    Item* targetItem = target ? target->getLayerItem(layer) : nullptr;
    if (avatar)
        avatar->setMiningItem(targetItem);
    const bool shovel = held && held->action == ItemAction::Dig && targetItem && targetItem->diggable;
    if (!held || held->isTool)
        swinging = true;
    if (swinging && avatar)
        avatar->useAt(ax::Vec2());
    const double time = now();
    const double swingStart = avatar ? avatar->getSwingStartTime() : -1.0;
    const bool hitTick = time >= lastHitTime + kHitInterval && time < swingStart + kHitInterval;
    if (hitTick) {
        lastHitTime = time;
        hitCount = target == lastHitBlock ? hitCount + 1 : 1;
        lastHitBlock = target;
    }
    if (!target) {
        stopMining();
        return nullptr;
    }
    if (target->isProtected() && !shovel) {
        if (hitTick)
            refuseProtected(target, layer, targetItem);
        return target;
    }
    if (!meetsMiningSkill(targetItem)) {
        if (WorldRenderer* renderer = WorldRenderer::getCurrent())
            renderer->spawnMiningFragments(target, layer, true);
        if (hitCount == kRefusalHit)
            alert(fmt::format("You need a higher {} skill to mine this block.", targetItem->miningSkill));
        return target;
    }
    if (target != miningBlock || layer != miningLayer)
        startMiningAt(target, layer, targetItem, held);
    if (WorldRenderer* renderer = WorldRenderer::getCurrent())
        renderer->spawnMiningFragments(target, layer, false);
    return target;
}

void Player::refuseProtected(BaseBlock* target, BlockLayer layer, const Item* targetItem)
{
    if (WorldRenderer* renderer = WorldRenderer::getCurrent())
        renderer->showMiningFlash(dynamic_cast<ax::Sprite*>(target->getSpriteForLayer(layer)));
    if (hitCount != kRefusalHit)
        return;
    const WorldZone* zone = target->getZone();
    std::string reason = "This block is protected by a force field";
    if (zone && zone->isProtectedZone() && !zone->isMember())
        reason = zone->getProtectedReason().empty() ? "This world is protected" : zone->getProtectedReason();
    const char* ending = targetItem && targetItem->diggable ? ", but you can use a shovel to dig through it." : ".";
    alert(fmt::format("{}{}", reason, ending));
}

void Player::startMiningAt(BaseBlock* target, BlockLayer layer, Item* targetItem, Item* held)
{
    stopMining();
    if (held && held->action == ItemAction::Smash && targetItem && targetItem->mod == ItemMod::Decay) {
        const uint8_t stage = nextDecayStage(target->getLayerMod(layer));
        target->setMod(layer, stage);
        send(kMinedMessage, blockMessage(target, layer, targetItem->code, stage));
    } else {
        target->startMining(layer, held);
    }
    setMiningBlock(target);
    miningLayer = layer;
}

bool Player::consume(InventoryItem* inv, const ax::Value& details)
{
    if (health <= 0.0f || !inv || inv->getQuantity() < 1 || now() < consumeCooldownUntil)
        return false;
    Item* item = inv->getItem();
    if (!applyConsumable(item, details))
        return false;
    const std::string sound = item->getRandomSound();
    AudioManager* audio = AudioManager::getInstance();
    if (audio && !sound.empty())
        audio->playSound(sound, 1.0f, 0.0f, 1.0f);
    inv->setQuantity(inv->getQuantity() - 1);
    showFloatingText(fmt::format("-1 {}", item->title), ax::Color3B::WHITE, true, true);
    send(kHeldItemMessage, {ax::Value(0), ax::Value(int32_t(item->code)), ax::Value(1), details});
    consumeCooldownUntil = now() + kConsumeCooldown;
    return true;
}

bool Player::applyConsumable(const Item* item, const ax::Value& details)
{
    switch (item->action) {
    case ItemAction::Heal:
        if (health >= getMaxHealth())
            return false;
        setHealth(health + item->power);
        return true;
    case ItemAction::Refill:
        if (steam >= getMaxSteam())
            return false;
        setSteam(steam + item->power);
        steamCooldownEnd = now();
        puffSteam();
        return true;
    case ItemAction::Teleport:
        return details.getType() != ax::Value::Type::NONE;
    case ItemAction::Stealth:
    case ItemAction::SkillReset:
    case ItemAction::NameChange:
    case ItemAction::Other:
        return true;
    default:
        return false;
    }
}

void Player::puffSteam()
{
    WorldRenderer* renderer = WorldRenderer::getCurrent();
    if (!renderer)
        return;
    const ax::Vec2 body = getPosition();
    for (int i = 0; i < 5; ++i) {
        const float spread = (float(ax::rand()) / float(ax::randMax) - 0.5f) * 80.0f;
        renderer->spawnDebrisByName("steam", ax::Vec2(body.x + spread, body.y + 120.0f), 999.0f);
    }
}

bool Player::useItem(InventoryItem* inv, const ax::Vec2& point)
{
    minedThisFrame = false;
    Item* used = nullptr;
    bool result = false;
    if (canUseItems() && point != ax::Vec2()) {
        Item* item = inv ? inv->getItem() : nullptr;
        if (!item) {
            result = mine(point, nullptr) != nullptr;
        } else if (item->isPlaceable) {
            result = place(inv, point);
        } else if (item->isMiningTool()) {
            result = mine(point, inv) != nullptr;
            used = item;
        } else if (item->isTool) {
            if (avatar)
                avatar->useAt(point);
            result = true;
            used = item;
        } else if (item->isConsumable) {
            result = consume(inv, ax::Value::Null);
        } else {
            used = item;
        }
    }
    reportUsedItem(used);
    if (!minedThisFrame) {
        if (avatar)
            avatar->setMiningItem(nullptr);
        stopMining();
    }
    return result;
}

void Player::reportUsedItem(Item* used)
{
    if (used == lastReportedItem)
        return;
    lastReportedItem = used;
    if (!used) {
        send(kHeldItemMessage, {ax::Value(0), ax::Value(0), ax::Value(2)});
        return;
    }
    if (used->isGun() && !canUseSteam())
        return;
    send(kHeldItemMessage, {ax::Value(0), ax::Value(int32_t(used->code)), ax::Value(1)});
}

BaseBlock* Player::interactAt(const ax::Vec2& point)
{
    WorldZone* zone = WorldZone::getCurrent();
    if (!zone || !canUseItems() || !canReachPoint(point))
        return nullptr;
    const ax::Vec2 cell = WorldZone::pointToBlock(point);
    BaseBlock* block = zone->findCoveringBlock(int32_t(cell.x), int32_t(cell.y), BlockLayer::Front, true);
    if (block)
        block->use(block->getUsableLayer());
    return block;
}

}

// Inventory, hotbar, accessories and crafting.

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

InventoryItem* Player::setInventoryItem(Item* item, int64_t quantity, InventoryContainer container, int64_t slot)
{
    InventoryItem* entry = getInventoryItem(item->code);
    if (entry) {
        entry->setQuantity(quantity);
        entry->setContainer(container, slot, 0);
    } else if (quantity > 0 && zoneIsActive()) {
        entry = InventoryItem::create(item, 0, container, slot);
        entry->retain();
        inventory[item->code] = entry;
        // Announced as a gain.
        entry->setQuantity(quantity);
    } else {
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
    return int32_t(base) + std::clamp(getBaseSkill("stamina"), 1, 10);
}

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
    if (health > getMaxHealth())
        setHealth(getMaxHealth());
    post(GameEvents::playerAccessoriesDidChange, this);
    accessoriesDirty = false;
}

int64_t Player::findFreeSlot(InventoryContainer container) const
{
    if (container == InventoryContainer::Inventory)
        return 0;
    GameGui* gui = GameGui::getCurrent();
    ItemContainer* found = gui ? gui->getItemContainer(int32_t(container)) : nullptr;
    return found ? found->findFreeSlot(0) : -1;
}

void Player::selectHotbarSlot(int64_t slot)
{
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
    if (!recipe->item || !meetsCraftingSkill(recipe->item) || recipe->ingredients.empty() || recipe->quantity < 1)
        return 0;
    int64_t times = INT64_MAX;
    for (const auto& [ingredient, count] : recipe->ingredients) {
        const InventoryItem* held = getInventoryItem(ingredient->code);
        // A count below 1 would hand out the ingredient instead of taking it.
        if (!held || held->getQuantity() < 1 || count < 1)
            return 0;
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
        for (const auto& [ingredient, count] : recipe->ingredients)
            addToInventory(ingredient, -count);
        addToInventory(recipe->item, recipe->quantity);
    }
    sendMessage(kCraftMessage, {ax::Value(unsigned(recipe->item->code))});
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
