/*
 * Builds entities from their definitions and runs what they share: following a target, collision
 * shapes, sounds, floating texts and timers. A factory picks the class and initWithConfig sets the
 * entity up in a fixed order, calling virtual steps that subclasses fill in. spawnAt must then
 * supply a finite point before updatePosition moves a tracked entity, while update advances
 * colour, sounds and timers. The name label, floating text, physical, merged configuration and
 * frame sprites are held by reference and given back by the destructor; plain definitions are not
 * retained here.
 */
#include "world/Entity.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>

#include "base/Clock.h"
#include "base/actions/CallFunc.h"
#include "base/actions/DelayTime.h"
#include "base/actions/Sequence.h"
#include "base/Configuration.h"
#include "base/Log.h"
#include "base/Random.h"
#include "base/Utils.h"
#include "gui/MultiLabel.h"
#include "render/Debris.h"
#include "render/WorldRenderer.h"
#include "base/AudioManager.h"
#include "base/NodeHelpers.h"
#include "base/ValueHelpers.h"
#include "world/EntityAnimated.h"
#include "world/EntityAnimatedAvatar.h"
#include "world/EntityAnimatedGhost.h"
#include "world/EntityFramed.h"
#include "world/GameConfig.h"
#include "world/WorldZone.h"
#include "world/definitions/EntityConfig.h"
#include "world/definitions/MutableEntityConfig.h"
#include "world/physics/ChipmunkBody.h"
#include "world/physics/ChipmunkSpace.h"
#include "world/physics/Physical.h"

namespace kelvor {

namespace {

constexpr float kBlockPoints = 80.0f;
constexpr float kBlockEntitySide = 60.0f;
constexpr float kFollowJumpDistance = 240.0f;
constexpr float kFeetDrop = 40.0f;
constexpr double kGroundedGrace = 0.1;
constexpr double kSlotEmitInterval = 1.0 / 15.0;
constexpr uint8_t kStealthOpacity = 32;
constexpr float kBombWidth = 120.0f;
constexpr float kFloatingTextStep = 20.0f;
constexpr double kFloatingTextReplaceAge = 0.1;

constexpr cpCollisionType kBlockEntityCollisionType = 1;
constexpr cpBitmask kAvatarBits = 8;
constexpr cpBitmask kCollidingBits = 2102;
constexpr cpBitmask kPassingBits = 2068;
constexpr cpBitmask kBlockEntityBits = 350;

const ax::Clock* entityClock = nullptr;

// The count must not be zero, since it is the divisor; playOneOf returns early on an empty list
// for that reason.
size_t pickIndex(size_t count)
{
    const auto draw = static_cast<uint32_t>(ax::random(0, 0x7fffffff));
    return draw % count;
}

float lerp(float from, float to, float t)
{
    return from + (to - from) * t;
}

bool activeZone()
{
    const WorldZone* zone = WorldZone::getCurrent();
    return zone && zone->getState() == WorldZone::ACTIVE;
}

// A body larger than this (64 blocks) is no entity's; the space gets no such shape.
constexpr float kMaxPhysicsExtent = 64.0f * kBlockPoints;

bool finite(const ax::Vec2& point)
{
    return std::isfinite(point.x) && std::isfinite(point.y);
}

// Judges the magnitude, so a negative extent meets the same limit, and NaN or infinity fails.
bool usableExtent(const ax::Size& size)
{
    return std::isfinite(size.width) && std::isfinite(size.height) && std::fabs(size.width) <= kMaxPhysicsExtent
           && std::fabs(size.height) <= kMaxPhysicsExtent;
}

// The server's detail strings shown or parsed; longer ones are cut, never inside a UTF-8 character.
std::string boundedText(std::string text)
{
    if (text.size() <= Entity::kMaxDetailText)
        return text;
    // Steps back while the first byte to be dropped is a continuation byte. If a three-byte
    // character starts at 1023, byte 1024 is a continuation, so the cut moves to 1023 and the
    // whole character goes; if one starts at 1024, the cut stays there.
    size_t end = Entity::kMaxDetailText;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xc0u) == 0x80u)
        --end;
    text.resize(end);
    return text;
}

std::string boundedText(const ax::Value& value)
{
    return boundedText(value.asString());
}

bool warnUnknownCodeOnce(int32_t code)
{
    static std::set<int32_t> warned;
    return warned.insert(code).second;
}

}

void Entity::setClock(const ax::Clock* source)
{
    entityClock = source;
}

double Entity::now()
{
    if (!entityClock)
        return ax::utils::getTimeInSeconds();
    // Both ticks and frequency become doubles before the division, so fractions of a second
    // survive.
    return double(entityClock->now()) / double(entityClock->frequency());
}

float Entity::unitRandom()
{
    // A float holds 24 bits exactly, so the largest draw gives 16777215 / 16777216 and never
    // rounds up to 1.
    return static_cast<float>(ax::getRandomEngine()() >> 8) * (1.0f / 16777216.0f);
}

EntityConfig* Entity::fallbackConfig()
{
    // Built on first use and shared by all later calls. The retain keeps it beyond the autorelease
    // pool; if creation fails, the null is remembered too and createForCode returns null for
    // unknown codes.
    static EntityConfig* const fallback = [] {
        EntityConfig* made = EntityConfig::create(ax::ValueMap{}, "unknown entity");
        if (made)
            made->retain();
        return made;
    }();
    return fallback;
}

namespace {

bool sameLetters(std::string_view a, std::string_view b)
{
    // The sizes must be compared first, because std::equal reads as many characters from b as a
    // has. The casts matter since tolower is undefined for negative char values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

}

// The class table. Definitions spell the class in any letter case ("avatar" and "Avatar" alike).
Entity* Entity::makeForClass(std::string_view className)
{
    if (sameLetters(className, "EntityAnimated"))
        return new EntityAnimated();
    if (sameLetters(className, "EntityAnimatedAvatar"))
        return new EntityAnimatedAvatar();
    if (sameLetters(className, "EntityAnimatedGhost"))
        return new EntityAnimatedGhost();
    return nullptr;
}

Entity* Entity::create(EntityConfig* definition, const std::string& name, const ax::ValueMap& details)
{
    if (!definition)
        return nullptr;
    Entity* entity = nullptr;
    // A definition with a spine and class "Avatar" looks up "EntityAnimatedAvatar", and with an
    // empty class "EntityAnimated". Without a spine, an empty class means EntityFramed, while
    // "Ghost" looks up "EntityGhost", which the table lacks, so the result is null.
    if (!definition->spine.empty())
        entity = makeForClass("EntityAnimated" + definition->entityClass);
    else if (definition->entityClass.empty())
        entity = new EntityFramed();
    else
        entity = makeForClass("Entity" + definition->entityClass);
    if (!entity) {
        ax::logWarn("{}[Entity] No entity class for kind {} (class \"{}\")\n", definition->code,
                    definition->entityClass);
        return nullptr;
    }
    // The new object starts with one reference owned here. Failure releases it; success passes it
    // to the autorelease pool, so a caller that keeps the entity must retain it.
    if (!entity->initWithConfig(definition, name, details)) {
        entity->release();
        return nullptr;
    }
    entity->autorelease();
    return entity;
}

Entity* Entity::createForCode(int32_t code, const std::string& name, const ax::ValueMap& details)
{
    const GameConfig* gameConfig = GameConfig::getCurrent();
    // Without a current game configuration every code takes the unknown path. A known code whose
    // class cannot be made returns null instead of falling back to the plain entity.
    if (EntityConfig* definition = gameConfig ? gameConfig->getEntityConfig(code) : nullptr) {
        Entity* entity = create(definition, name, details);
        // Set only after initialisation, so during initWithConfig the entity still carries the
        // definition's own code.
        if (entity)
            entity->code = code;
        return entity;
    }
    if (warnUnknownCodeOnce(code))
        ax::logWarn("{}[Entity] Unknown entity code {}, drawn as a plain entity\n", code);
    auto* entity = new EntityFramed();
    // Set before initialisation, because initWithConfig replaces only a negative code with the
    // definition's; a code of zero or more survives.
    entity->code = code;
    EntityConfig* definition = fallbackConfig();
    if (!definition || !entity->initWithConfig(definition, name, details)) {
        entity->release();
        return nullptr;
    }
    entity->autorelease();
    return entity;
}

Entity::~Entity()
{
    releaseNameLabel();
    if (floatingText)
        floatingText->release();
    // Only a merged configuration is owned. When there were no extra ones, effectiveConfig is the
    // same pointer as config and must not be released.
    if (effectiveConfig && effectiveConfig != config)
        effectiveConfig->release();
    for (auto& [key, sprite] : frameSprites)
        sprite->release();
    if (physical)
        physical->release();
}

// The order matters. setupSprites runs while effectiveConfig is still the plain definition, and
// layoutSprites runs once the extra ones are merged. The scale is set before createPhysical, which
// uses it for the circle radius, and the details come last, when sprites and body exist.
bool Entity::initWithConfig(EntityConfig* definition, const std::string& displayName,
                            const ax::ValueMap& initialDetails)
{
    if (!definition || !initSheet())
        return false;
    readExtraConfigs(initialDetails);
    config = definition;
    if (code < 0)
        code = definition->code;
    effectiveConfig = definition;
    details.clear();
    // Read only here; a later "*" passed to applyDetails is stored but does not change the flag.
    untracked = ax_util::getBool(initialDetails, "*", false);
    currentAnimation = -1;
    alive = true;
    physical = nullptr;
    // The range is centred on the base: a base of 1.0 with a range of 0.5 gives scales from 0.75
    // up to just under 1.25.
    const float scale = definition->scaleBase - definition->scaleRange / 2.0f + unitRandom() * definition->scaleRange;
    setScale(scale);
    setOpacityInheritedByChildren(true);
    setColorInheritedByChildren(true);
    setupSprites();
    if (!displayName.empty()) {
        name = boundedText(displayName);
        createNameLabel(name);
    }
    if (!extraConfigs.empty()) {
        MutableEntityConfig* merged = MutableEntityConfig::create();
        merged->retain();
        for (const EntityConfig* extra : extraConfigs)
            merged->merge(extra);
        effectiveConfig = merged;
    }
    layoutSprites();
    createPhysical();
    applyDetails(initialDetails);
    return true;
}

// The entity's own quad never shows its sheet, so a missing sheet costs only a warning.
bool Entity::initSheet()
{
    const char* image = isHuman() ? kHumanImage : kFramedImage;
    if (initWithFile(image))
        return true;
    // The set is keyed by file name, so each missing sheet is reported once, not once per entity.
    // The plain init then still leaves a usable sprite.
    static std::set<std::string> warned;
    if (warned.insert(image).second)
        ax::logWarn("{}[Entity] Missing entity sheet {}\n", image);
    return init();
}

void Entity::readExtraConfigs(const ax::ValueMap& initialDetails)
{
    const auto found = initialDetails.find("C");
    const GameConfig* gameConfig = GameConfig::getCurrent();
    if (found == initialDetails.end() || found->second.getType() != ax::Value::Type::VECTOR || !gameConfig)
        return;
    for (const ax::Value& code : found->second.asValueVector()) {
        // The limit counts accepted definitions, so skipped entries and unknown codes do not use
        // it up. The pointers are kept without a retain.
        if (extraConfigs.size() >= kMaxExtraConfigs)
            break;
        // Only the low 16 bits of the type tag are compared, so higher bits do not disqualify an
        // integer; other integer types are skipped.
        if ((static_cast<uint32_t>(code.getType()) & 0xffffu) != static_cast<uint32_t>(ax::Value::Type::INTEGER))
            continue;
        if (EntityConfig* extra = gameConfig->getEntityConfig(code.asInt(-1)))
            extraConfigs.push_back(extra);
    }
}

void Entity::createNameLabel(const std::string& labelText)
{
    releaseNameLabel();
    nameLabel = MultiLabel::create("console-shadow+hd.fnt", labelText);
    if (!nameLabel)
        return;
    // The label is not given a parent here, so this reference keeps it alive until
    // releaseNameLabel.
    nameLabel->retain();
    nameLabel->setScale(0.8f);
    // Anchored at its bottom centre, so the text grows upwards from the point updatePosition sets
    // at the entity's top.
    nameLabel->setAnchorPoint(ax::Vec2(0.5f, 0.0f));
}

void Entity::releaseNameLabel()
{
    if (!nameLabel)
        return;
    nameLabel->removeFromParent();
    nameLabel->release();
    // Clearing the pointer makes a second call harmless: onExit releases the label and the
    // destructor calls again.
    nameLabel = nullptr;
}

void Entity::createPhysical()
{
    if (physical)
        physical->release();
    physical = Physical::create(this);
    physical->retain();
    // The local player keeps a Physical without a body or shape from this method.
    if (localPlayer)
        return;
    // A block entity gets its box only in spawnAt, once its point is known.
    if (isBlock()) {
        physical->useStaticBody();
        return;
    }
    physical->createBody();
    const ax::Size size = getContentSize();
    if (size.width == 0.0f && size.height == 0.0f)
        return;
    const ax::Size physicsSize = getPhysicsSize();
    const ax::Vec2 offset = getPhysicsOffset();
    if (!usableExtent(size) || !usableExtent(physicsSize) || !finite(offset) || !std::isfinite(getScale())) {
        ax::logWarn("{}[Entity] Kind {} has a body of {} x {} points; it gets no shape\n", code, physicsSize.width,
                    physicsSize.height);
        return;
    }
    // The radius is a quarter of the longer side times the scale: 80 x 120 at scale 1 gives 30.
    if (config->circleShape) {
        const float radius = getScale() * std::max(physicsSize.width, physicsSize.height) * 0.25f;
        physical->setCircle(radius, cpv(offset.x, offset.y));
    } else if (isAvatar()) {
        // Four boxes of half the width and half the height, shifted by a quarter of each side,
        // tile the content size. For 80 x 160 they are 40 x 80 at offsets of (±20, ±40).
        const cpVect quarter = cpv(size.width / 2.0f, size.height / 2.0f);
        const float w = size.width / 4.0f;
        const float h = size.height / 4.0f;
        physical->setBox(quarter, cpv(-w, -h));
        physical->addBox(quarter, cpv(w, -h));
        physical->addBox(quarter, cpv(-w, h));
        physical->addBox(quarter, cpv(w, h));
    } else {
        physical->setBox(cpv(physicsSize.width, physicsSize.height), cpv(offset.x, offset.y));
    }
    physical->setFilterBits(isAvatar() ? kAvatarBits : (config->collides ? kCollidingBits : kPassingBits));
    // A static body of its own: the space pairs no static shapes with each other, so many entities at
    // one point cost neither memory nor time by the square of their number. Moving it reindexes it.
    if (ChipmunkBody* body = physical->getBody())
        body->setType(ChipmunkBody::STATIC);
}

void Entity::spawnAt(const ax::Vec2& point)
{
    if (!finite(point))
        return;
    // The target is taken on every call with a finite point, but only the first places the entity;
    // later calls just move the goal for followTarget.
    targetPosition = point;
    if (spawned)
        return;
    playEntrySoundEffects();
    if (isBlock() && physical) {
        setVisible(true);
        // The zone added the body with the shapes of its kind: it leaves the space with them and comes back
        // once, with the box.
        ChipmunkSpace* space = ChipmunkSpace::getCurrent();
        if (space)
            space->remove(physical);
        physical->setBox(cpv(kBlockEntitySide, kBlockEntitySide), cpv(point.x, point.y));
        physical->setCollisionType(kBlockEntityCollisionType);
        physical->setFilterBits(kBlockEntityBits);
        if (space)
            space->add(physical);
    }
    setPosition(point);
    spawned = true;
}

void Entity::updatePosition(float dt, bool smooth)
{
    if (!untracked && !spawned)
        return;
    if (!untracked)
        followTarget(dt, smooth);
    const float rotation = getRotation();
    const float halfHeight = getContentSize().height / 2.0f;
    if (physical && physical->getBody() && !physical->isStatic()) {
        // The body sits half the content height below the sprite's position, along its rotated
        // axis: unrotated and 80 high, 40 points lower.
        const ax::Vec2 body = getPosition() - ax_util::rotateVector(ax::Vec2(0.0f, halfHeight), -rotation);
        // The space aborts on a body placed at a non-finite point.
        if (finite(body) && std::isfinite(rotation)) {
            physical->setPosition(cpv(body.x, body.y));
            // Sprite rotation is in degrees clockwise, the body's angle in radians
            // counter-clockwise, hence the minus sign.
            physical->getBody()->setAngle(-rotation * static_cast<float>(M_PI) / 180.0f);
        }
    }
    if (nameLabel) {
        // Written on each call so that a name changed through the "n" detail reaches the label. An
        // entity created without a name has no label to update.
        nameLabel->setString(name);
        nameLabel->setPositionXY(getPositionX(), getPositionY() + getContentSize().height);
    }
}

void Entity::followTarget(float dt, bool smooth)
{
    // Since the y part is subtracted below, an unrotated entity aims 40 points above its target; a
    // block entity aims at the target itself.
    ax::Vec2 offset = isBlock() ? ax::Vec2() : ax_util::rotateVector(ax::Vec2(0.0f, -kFeetDrop), targetRotation);
    // Moves wide entities right by half of what exceeds one block: a content width of 160 gives
    // (160 - 80) / 2 = 40.
    if (config->size.x > 1.0f)
        offset.x += (getContentSize().width - kBlockPoints) / 2.0f;
    const ax::Vec2 goal(targetPosition.x + offset.x, targetPosition.y - offset.y);
    const ax::Vec2 position = getPosition();
    // A gap of 240 points, three blocks, or more is jumped at once instead of gliding.
    if (smooth && (goal - position).length() < kFollowJumpDistance) {
        // The cap at 1 stops a long frame from overshooting. At dt = 0.1 the entity covers 30% of
        // the gap in x, 50% in y and all of the rotation.
        setPositionXY(lerp(position.x, goal.x, std::min(1.0f, 3.0f * dt)),
                      lerp(position.y, goal.y, std::min(1.0f, 5.0f * dt)));
        setRotation(lerp(getRotation(), targetRotation, std::min(1.0f, 10.0f * dt)));
    } else {
        setPosition(goal);
        setRotation(targetRotation);
    }
}

void Entity::applyDetails(const ax::ValueMap& newDetails)
{
    for (const auto& [key, value] : newDetails) {
        // When the map is full, known keys can still change and only new ones are dropped. The
        // keys handled below are read from newDetails, so they act even when they were not stored.
        if (details.size() >= kMaxDetails && details.find(key) == details.end())
            continue;
        details[key] = value;
    }
    if (const auto found = newDetails.find("n"); found != newDetails.end())
        name = boundedText(found->second);
    if (const auto found = newDetails.find("e*"); found != newDetails.end()) {
        // Sets only the goal colour; update blends towards it over the following frames.
        tintColor = ax_util::color3BFromHexString(boundedText(found->second));
        tinted = true;
    }
    if (const auto found = newDetails.find("xs"); found != newDetails.end())
        applyStealth(found->second.asBool(false));
}

void Entity::applyStealth(bool on)
{
    stealthed = on;
    // Children fade as well, because initWithConfig turned on inherited opacity.
    setOpacity(on ? kStealthOpacity : 255);
    if (AudioManager* audio = AudioManager::getInstance())
        audio->playSoundAt(on ? "stealth-on" : "stealth-off", getPosition(), 1.0f, 1.0f);
}

void Entity::playOneOf(const std::vector<std::string>& names, float loudness) const
{
    AudioManager* audio = AudioManager::getInstance();
    if (names.empty() || !audio)
        return;
    const std::string& sound = names[pickIndex(names.size())];
    audio->playSoundAt(sound, getPosition(), 0.85f + 0.3f * unitRandom(), loudness);
}

void Entity::playEntrySoundEffects()
{
    // Entities placed while the zone is not yet active make no entry sounds.
    if (!activeZone())
        return;
    playOneOf(config->sounds, 0.5f);
    for (size_t i = 0; i < config->powerOnSounds.size(); ++i) {
        const std::string sound = config->powerOnSounds[i];
        // The sound name is copied because the action runs after the loop has moved on. The
        // position is read when the sound plays, so it follows an entity that has moved.
        auto* play = ax::CallFunc::create([this, sound] {
            if (AudioManager* audio = AudioManager::getInstance())
                audio->playSoundAt(sound, getPosition(), 1.0f, 0.5f);
        });
        // Sound i waits i seconds: three sounds start at 0, 1 and 2 seconds.
        runAction(ax::Sequence::createWithTwoActions(ax::DelayTime::create(static_cast<float>(i)), play));
    }
}

void Entity::playDeathEffects()
{
    WorldRenderer* renderer = WorldRenderer::getCurrent();
    const ax::Size size = getContentSize();
    // 6400 is the area of one 80 x 80 block, so the trail count grows with size: an 80 x 160
    // entity gives 4 to 12.
    if (Debris* debris = renderer && config->deathEmitter ? renderer->spawnDebris(config->deathEmitter, getPosition()) : nullptr)
        debris->setTrailCount(std::lround(size.width * size.height / 6400.0f * float(ax::random(2, 6))));
    if (renderer && config->deathExplosion)
        renderer->playEffect("bomb", size.width > kBombWidth ? 3 : 2, getPosition());
    playOneOf(config->deathSounds, 0.5f);
}

void Entity::showFloatingText(const std::string& text, const ax::Color3B& color, bool shortDisplay, bool replace)
{
    const double time = now();
    if (replace && floatingText && floatingText->getParent() && time - floatingTextTime >= kFloatingTextReplaceAge) {
        floatingText->stopAllActions();
        ax_util::fadeOutAndRemove(floatingText, 0.2f);
        // Frees the fading text's slot, which the increment below takes again, so the replacement
        // appears at the same height: a stack of 1 goes to 0 and back to 1.
        floatingTextStack -= 1.0f;
    }
    // Drops only this entity's reference; a text still on screen is kept by its parent node.
    if (floatingText) {
        floatingText->release();
        floatingText = nullptr;
    }
    floatingTextStack += 1.0f;
    // Each stacked text stands 20 points higher: a stack of 1 is 20 points above the content
    // height, 2 is 40, plus the name label's scaled height.
    ax::Vec2 point = getPosition() + ax::Vec2(0.0f, kFloatingTextStep * floatingTextStack + getContentSize().height);
    if (nameLabel)
        point.y += nameLabel->getContentSize().height * nameLabel->getScaleY();
    WorldRenderer* renderer = WorldRenderer::getCurrent();
    floatingText = renderer ? renderer->showFloatingText(text, point, color, shortDisplay) : nullptr;
    if (floatingText)
        floatingText->retain();
    floatingTextTime = time;
}

void Entity::update(float dt)
{
    const double time = now();
    if (isBlock())
        setRotation(lerp(getRotation(), targetRotation, std::min(1.0f, 10.0f * dt)));
    if (time >= nextSlotEmitTime) {
        spawnSlotEmitters();
        // Counted from the current time, not the missed deadline, so a slow frame causes one
        // emission and no burst to catch up.
        nextSlotEmitTime = time + kSlotEmitInterval;
    }
    // The chance is a tenth of dt, so at any frame rate a sound starts about once in ten seconds
    // on average.
    if (!config->ambientSounds.empty() && 0.1f * dt > static_cast<float>(ax::rand()) / ax::randMax)
        playOneOf(config->ambientSounds, 0.4f);
    if (floatingTextStack > 0.0f)
        floatingTextStack = std::max(0.0f, std::min(999.0f, floatingTextStack - dt));
    if (tinted)
        setColor(ax_util::lerpColor3B(getColor(), tintColor, 2.0f * dt, true));
    if (alive && grounded)
        lastGroundedTime = time;
}

void Entity::onExit()
{
    Sprite::onExit();
    releaseNameLabel();
}

void Entity::setFlipped(bool flipped)
{
    // Compares with the entity's own flag only, so a frame sprite added after a turn keeps its own
    // state until the facing next changes.
    if (flipped == isFlippedX() || !config->flips)
        return;
    for (auto& [key, sprite] : frameSprites)
        sprite->setFlippedX(flipped);
    setFlippedX(flipped);
}

bool Entity::playAnimationNamed(const std::string& animationName)
{
    // A dead entity stops here, before the name is looked up.
    return alive && playAnimation(config->getAnimationIndex(animationName));
}

bool Entity::isBlock() const
{
    // The null test lets this be asked before initWithConfig has set the definition.
    return config && config->block;
}

bool Entity::isGroundedRecently() const
{
    // Bridges short gaps in contact: last grounded at 12.0 s, the entity counts as grounded until
    // 12.1 s. update stops refreshing the time once it is dead.
    return lastGroundedTime + kGroundedGrace > now();
}

void Entity::setFrameSprite(const std::string& key, ax::Sprite* sprite)
{
    // Retained before the old sprite is released, so setting the same sprite again under its key
    // cannot destroy it.
    sprite->retain();
    auto [it, inserted] = frameSprites.try_emplace(key, sprite);
    if (!inserted) {
        it->second->release();
        it->second = sprite;
    }
}

}
