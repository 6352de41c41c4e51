/*
 * Moves the player frame by frame. update() reads the liquid at the body, lets drive() turn the
 * gap between the body and moveTarget into impulses, then damps the speed, eases the avatar after
 * the body and sends the position at intervals. drive() passes work on to pushSideways(),
 * climbNearby(), boost() and stomp(), which share steam, jetIntensity, stomping and several
 * timestamps. standOnBlock() and touchEntity() feed the stomp cooldown and the stickiness back
 * into later frames, while afterPhysicsStep() removes speed that runs into a wall.
 */
#include "world/Player.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "base/Log.h"
#include "base/Random.h"
#include "base/actions/Sequence.h"
#include "base/actions/TintTo.h"
#include "gui/DefaultInputManager.h"
#include "render/Debris.h"
#include "render/WorldRenderer.h"
#include "base/AudioManager.h"
#include "shell/GameManager.h"
#include "shell/TcpClient.h"
#include "base/ValueHelpers.h"
#include "world/BaseBlock.h"
#include "spine/SkeletonAnimation.h"
#include "spine/runtime/Animation.h"
#include "world/EntityAnimatedAvatar.h"
#include "world/WorldZone.h"
#include "world/definitions/EntityConfig.h"
#include "world/physics/ChipmunkBody.h"
#include "world/physics/ChipmunkSpace.h"
#include "world/physics/Physical.h"

namespace kelvor {

namespace {

constexpr float kBlockSize = 80.0f;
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
constexpr float kHalfBodyWidth = 32.0f;
// How near a wall ahead must be to take no sideways push.
constexpr float kWallProbe = 1.0f;
// The overlap that the space leaves between touching shapes.
constexpr float kWallSlop = 0.1f;
const ax::Color3B kRespawnColor(255, 127, 0);

bool finite(const ax::Vec2& point)
{
    return std::isfinite(point.x) && std::isfinite(point.y);
}

// Closes dt / (dt + response) of the gap. With a positive response that share stays below 1, so
// even a long frame cannot overshoot: dt 0.01 with response 0.01 closes half.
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
    // The range test comes before the casts because converting a float that does not fit into
    // int32_t is undefined behaviour.
    if (!zone || !std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > 1e6f || std::fabs(y) > 1e6f)
        return nullptr;
    return zone->getBlock(int32_t(x), int32_t(y), false);
}

}

// Once a body exists it is the source of truth. The position field is the fallback before that and
// does not follow the body's motion.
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
    // World y grows upwards and block rows grow downwards, hence the sign: (160, -240) becomes (2,
    // 3).
    return {point.x / kBlockSize, -point.y / kBlockSize};
}

ax::Vec2 Player::getBlockUnderBody() const
{
    // Sampling 16 units above the body point keeps a body that rests on the border of two rows in
    // the upper one.
    return WorldZone::pointToBlock(getPosition() + ax::Vec2(0.0f, 16.0f));
}

ax::Vec2 Player::getVelocity() const
{
    if (!physical || !physical->getBody())
        return {};
    const cpVect velocity = physical->getVelocity();
    return {float(velocity.x), float(velocity.y)};
}

// Unlike setPosition() this leaves moveTarget alone, so the small corrections made while driving
// do not cancel the player's input.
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
    // Without an input manager the time lies far in the past, so update() does not take it for
    // recent input.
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
    // A length of zero must fall back too: nextIdleTime would be due at once and the flourish
    // would be cleared on the following frame.
    return found && found->getDuration() > 0.0f ? found->getDuration() : kFlourishFallback;
}

// The order matters: the liquid depth is needed by the idle choice and by drive(), stickiness
// damps what drive() has just added, and the avatar is placed after all corrections of the body.
void Player::update(float dt)
{
    if (!avatar || !physical || !physical->getBody())
        return;
    const double time = now();
    WorldZone* zone = WorldZone::getCurrent();
    // The depth is twice the block's liquid mod, so a mod of 2 gives 4, enough to swim upwards in
    // drive(), while its swimming branch from 5 on needs a mod of 3. Where no block is found, the
    // last depth stands.
    if (BaseBlock* block = zone ? zone->getBlockAtPoint(getPosition() + ax::Vec2(0.0f, 16.0f)) : nullptr)
        liquidDepth = uint8_t(std::min<int>(block->getLiquidMod(), BaseBlock::kMaxLiquidMod) * 2);
    // The timer alternates between two phases: a pause with no flourish, then one flourish for as
    // long as its animation lasts.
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
    // Input within the last half second ends a running flourish and puts the next one off.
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
    // Applied after drive() so that this frame's impulses are damped as well. A stickiness of 0.3
    // keeps 70% of the speed, and the lower bound leaves a tenth even at 1, so the player can
    // still work free.
    if (stickiness > 0.01f)
        setVelocity(getVelocity() * std::clamp(1.0f - stickiness, 0.1f, 1.0f));
    fadeForRespawn(dt, time);
    stickiness = std::clamp(stickiness - dt, 0.0f, 1.0f);
    // Impulses are applied in the body's local frame, so a tilt left standing would turn their
    // direction.
    physical->getBody()->setAngle(0.0f);
    avatar->update(dt);
    // Gives drive() its tenth of a second of grace after the ground is lost.
    if (avatar->isAlive() && isGrounded())
        lastGroundTime = time;
    avatar->setRotation(ax_util::lerpClamped(avatar->getRotation(), 0.0f, dt * 2.3125f));
    // A dead avatar keeps the animation it already has.
    if (avatar->isAlive())
        avatar->playAnimationNamed(animation);
    placeAvatar(dt);
    if (time >= nextPositionSend) {
        sendPosition();
        nextPositionSend = time + kPositionInterval;
    }
    // The decay runs against the rise in boost(). Under steady boosting the two balance near two
    // thirds, above the 0.5 at which drive() shows "fly".
    jetIntensity = approach(jetIntensity, 0.0f, dt, 1.0f);
    if (AudioManager* audio = AudioManager::getInstance())
        audio->setAmbience("jetpack", jetIntensity, jetIntensity);
    if (time > lastSteamDrop + 0.5)
        setSteam(steam + dt);
    useNearbyBlocks(time);
    swinging = false;
    // Comes last, so what it changes does not reach drive() before the next frame.
    applyPendingInventoryChanges();
}

void Player::useNearbyBlocks(double time)
{
    WorldZone* zone = WorldZone::getCurrent();
    if (!zone || time <= nextProximityCheck)
        return;
    nextProximityCheck = time + kProximityInterval;
    const ax::Vec2 here(getPosition().x / kBlockSize, -getPosition().y / kBlockSize);
    // The square reaches five blocks to each side, which also bounds how far away along an axis a
    // block can be found, whatever its item's useProximity.
    const ax::Rect around(here.x - 5.0f, here.y - 5.0f, 10.0f, 10.0f);
    zone->getBlocksInRect(around, nearbyBlocks);
    for (BaseBlock* block : nearbyBlocks) {
        const Item* item = block->getFrontItem();
        if (!item || item->useProximity <= 0.0f)
            continue;
        // The distance is in blocks and runs to the block's cell coordinates, not to its centre.
        if ((ax::Vec2(block->getX(), block->getY()) - here).length() >= item->useProximity || !canReachBlock(block))
            continue;
        block->use(BlockLayer::Front);
    }
}

// Takes the idle animation as the default and returns the one to play; later steps override
// earlier ones, so "cheer" wins over all others. Impulses come first and the speed cap last, since
// the cap has to see their sum.
std::string Player::drive(float dt, double time, std::string animation)
{
    const ax::Vec2 pos = getPosition();
    ax::Vec2 vel = getVelocity();
    const float dx = moveTarget.x - pos.x;
    const float dy = moveTarget.y - pos.y;
    const bool hover = moverItem && moverItem->hasUse(ItemUse::Hover);
    const bool grounded = isGrounded();
    // Deep liquid is tested before the ground, so a player standing on the bottom still swims. If
    // it neither walks nor jets, the idle animation passed in stays.
    if (liquidDepth >= 5) {
        walkStarted = false;
        if (walking)
            animation = "swim-1";
        else if (jetIntensity > 0.5f)
            animation = "fly";
    } else if (grounded || lastGroundTime + 0.1 > time) {
        // This branch also covers the first 0.1 s off the ground, so a short gap does not flash
        // the falling animation. Jumping further down asks for real ground contact.
        if (!walking) {
            // At 60 frames a second this takes 40% of the speed per frame: 320 falls to 192, then
            // to about 115.
            vel.x = ax_util::lerpClamped(vel.x, 0.0f, dt * 24.0f);
            setVelocity(vel);
            walkStarted = false;
        } else {
            // walkStart is set once per walk. Stopping, swimming or leaving the ground beyond the
            // grace time clears walkStarted, so the next walk ramps up anew.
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
    // Cleared on each pass and set again by stomp(). The value then stands until the next frame,
    // where standOnBlock() can read it on landing.
    stomping = false;
    bool assist = false;
    // Starting from the ground takes a target more than 40 units up, staying aloft only 16, so a
    // slight upward aim does not make a walking player jump.
    const float upThreshold = (grounded ? 0.5f : 0.2f) * kBlockSize;
    const bool upIntent = dy > upThreshold;
    if (upIntent) {
        lastJumpIntent = time;
        assist = moverItem && (canUseSteam() || hasAccessoryUse(ItemUse::Afterburner));
    }
    // Within 4 units of the target nothing pushes, which keeps the body from swinging around it.
    // The force passed on is also the speed that pushSideways() will not push beyond.
    if (std::fabs(dx) > 4.0f)
        pushSideways(dt, time, dx, grounded ? getWalkForce() : (hover && !assist ? 100.0f : 400.0f));
    // How far the cap below moves from kMaxSpeed towards the swimming speed; a smaller value lets
    // the player go faster in liquid.
    float liquidFactor = 1.0f;
    ChipmunkBody* body = physical->getBody();
    if (!upIntent) {
        // On the ground without upward intent there is nothing to do, and the empty branch keeps
        // hover and stomp from running there.
        if (grounded) {
        } else if (hover) {
            float factor = 0.85f;
            if (dy > -10.0f) {
                WorldRenderer* renderer = WorldRenderer::getCurrent();
                // Comparing with dt gives about one attempt a second at any frame rate.
                if (renderer && moverItem->emitter && unitRandom() < dt) {
                    const ax::Vec2 puff(pos.x - float(facing) * 20.0f, pos.y + 152.0f);
                    launchDebris(renderer->spawnDebrisWithChance(moverItem->emitter, puff, kDebrisChance),
                        ax::Vec2(randomSpread() * 80.0f, -80.0f));
                }
                // Scaled by the mass, the impulse takes 3 * dt of the velocity, 5% in a frame of
                // 1/60 s. This drag and the steam cost apply while the target is not more than 10
                // units below; further down the player sinks without them.
                applyImpulse(getVelocity() * (dt * body->getMass() * -3.0f));
                setSteam(steam - moverItem->rate * 0.2f * dt / getSteamEfficiency());
                factor = 0.95f;
            }
            ChipmunkSpace* space = ChipmunkSpace::getCurrent();
            const cpVect gravity = space ? space->getGravity() : cpvzero;
            // Cancels the given share of gravity: 0.95 leaves a twentieth of the fall, 0.85 about
            // a seventh.
            applyImpulse(ax::Vec2(float(gravity.x), float(gravity.y)) * (-dt * body->getMass() * factor));
        } else if (stompItem && dy <= -60.0f && canUseSteam() && stomp(stompItem, dt)) {
            // stomp() stands last in the condition because calling it already applies the push and
            // spends steam.
            animation = "stomp-1";
        }
    } else {
        // Called before the choice below because it moves the body itself. In deep liquid the
        // climb adds to swimming or boosting; elsewhere it replaces the jump and the boost.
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
            // The body may still touch the ground in the frames after a jump; the 0.3 s keep it
            // from getting the impulse again. The same timestamp holds the boost back for half a
            // second, so a jump comes before the jet.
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
    // With the target almost straight above and nothing touching the head, the sideways speed is
    // dropped, including what pushSideways() just added, and the body drifts to the middle of its
    // column. For column 2 that is x = 200.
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
        // A nonzero ground mod reverses the direction in which the block carries the player.
        const float direction = avatar->getGroundMod() != 0 ? -1.0f : 1.0f;
        applyImpulse(ax::Vec2(ground->power * kBlockSize * 20.0f * dt * direction, 0.0f));
    }
    float cap = kMaxSpeed;
    if (liquidDepth > 0) {
        // With a swim factor of 1, a liquidFactor of 0.5 gives 576, halfway between 960 and 192.
        // The next line blends towards that by depth, reaching it in full at 6.
        const float swimCap = ax_util::lerpClamped(kMaxSpeed, kSwimMaxSpeed, liquidFactor) * getSwimFactor();
        cap = ax_util::lerpClamped(kMaxSpeed, swimCap, float(liquidDepth) / 6.0f);
    }
    // stompItem cannot be null here: stomping was cleared above and is set again just by the
    // stomp() call that was given this item.
    if (stomping)
        cap *= stompItem->power + 0.05f;
    vel = getVelocity();
    // Limits the length of the vector, so both axes shrink together and the direction is kept.
    if (vel.length() > cap)
        setVelocity(vel.getNormalized() * cap);
    return animation;
}

void Player::pushSideways(float dt, double time, float dx, float force)
{
    const ax::Vec2 pos = getPosition();
    if (wallAhead(pos, dx, kWallProbe)) {
        // Pushed into a wall, the body would sink into it before the wall's contact holds it, deep enough for
        // the foot to stand on the wall and its friction to take the upward speed. Off the overlap that the
        // contact keeps, it cannot catch on the seams between the wall's blocks either.
        if (wallAhead(pos, dx, 0.0f))
            setBodyPosition(ax::Vec2(pos.x - signOf(dx) * kWallSlop, pos.y));
        return;
    }
    // The first quarter second runs at 80%, which lowers the speed limit as well: 400 becomes 320.
    if (time < walkStart + kWalkRamp)
        force *= 0.8f;
    if (dx < 0.0f)
        force = -force;
    // Up to the force as a speed and no further: a long frame's push would carry the body past it.
    const float vx = getVelocity().x;
    // For a force of 400 and a frame of 1/60 s the push is 100, but 50 if vx is already 350. A
    // body that is faster than the force is not slowed.
    if (force > 0.0f && force > vx)
        applyImpulse(ax::Vec2(std::min(force * dt * 15.0f, force - vx), 0.0f));
    else if (force < 0.0f && vx > force)
        applyImpulse(ax::Vec2(std::max(force * dt * 15.0f, force - vx), 0.0f));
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
            // An item counts from its own cell to the right and upwards, so one found two rows
            // down must be at least 3 high to reach the body. climb() acts at once, and the first
            // success ends the search.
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
    // Half a block is added for each further column: an item of width 2 in column 5 has its centre
    // at 440 + 40 = 480.
    const float centre = (float(block->getX()) + 0.5f) * kBlockSize + float(item->width - 1) * 40.0f;
    point.x = ax_util::lerpClamped(point.x, centre, dt * 3.0f);
    ax::Vec2 vel = getVelocity();
    // Both speeds are eased rather than set, so grabbing on does not stop the body with a jolt.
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
    // The lift is 21.5 times the sideways push. With factor and power 1 and dt 0.01 that is 0.8
    // sideways and 17.2 up; with the target straight above, the sideways part is zero.
    applyImpulse(ax::Vec2(signOf(toward) * push, push * 21.5f));
    // Leans towards 42 degrees for each block of distance to the target, while update() keeps
    // pulling the avatar upright.
    avatar->setRotation(ax_util::lerpClamped(avatar->getRotation(), toward / kBlockSize * 42.0f, dt * 1.75f));
    const ax::Vec2 vel = getVelocity();
    emitTrail(item, avatar->getPosition() + ax::Vec2(-float(facing) * 40.0f, 16.0f), ax::Vec2(-vel.x, -320.0f));
    // With the afterburner a boost costs no steam, which is why drive() allows it without asking
    // canUseSteam().
    if (!afterburner)
        setSteam(steam - dt * item->rate / getSteamEfficiency());
    jetIntensity = ax_util::lerpClamped(jetIntensity, 1.0f, dt * 2.0f);
}

bool Player::stomp(Item* item, float dt)
{
    // The interval counts from the last landing recorded by standOnBlock(), not from the start of
    // the stomp, so one stomp can go on over many frames until it hits the ground.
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
    // Limits the trail to 60 launches a second, however high the frame rate and whichever of
    // boost() and stomp() asks.
    nextEmitTime = time + 1.0 / 60.0;
    WorldRenderer* renderer = WorldRenderer::getCurrent();
    if (!renderer)
        return;
    launchDebris(renderer->spawnDebrisWithChance(item->emitter, point, kDebrisChance), velocity);
    // Stronger items add a second, smaller piece that moves along with the body at 90% of its
    // speed, plus some scatter.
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
    // The ground contact above counts in any case, but the blast needs a stomp in progress and a
    // liquid depth below 3.
    if (!stomping || liquidDepth >= 3 || !stompItem)
        return;
    if (WorldRenderer* renderer = WorldRenderer::getCurrent())
        renderer->playEffect("bomb-stomp", stompBlastCount(stompItem->power), avatar->getPosition());
    // Starts the cooldown that stomp() checks.
    lastStompTime = now();
}

int64_t Player::stompBlastCount(float power)
{
    // A configured power beyond any blast must neither overflow the count nor flood the world with debris.
    constexpr float kMaxBlastCount = 100.0f;
    const float count = power * 2.0f;
    // Written as a negation so that NaN returns 0 as well; casting it to an integer would be
    // undefined. A power of 1.6 gives 3.2 and so a count of 3.
    if (!(count > 0.0f))
        return 0;
    return int64_t(std::min(count, kMaxBlastCount));
}

void Player::touchEntity(Entity* entity)
{
    const EntityConfig* definition = entity ? entity->getConfig() : nullptr;
    // The maximum, not the sum, so touching several entities holds the player no more than the
    // stickiest one. update() wears it off by one a second.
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
    // The velocity's own sign picks the side, so a body moving away from a wall keeps its speed.
    // The vertical part is left alone, which lets it slide along the wall.
    if (wallAhead(getPosition(), vel.x, 0.0f)) {
        vel.x = 0.0f;
        setVelocity(vel);
    }
}

// A block at body height beside the body's side in the direction, or within the reach beyond it.
bool Player::wallAhead(const ax::Vec2& pos, float direction, float reach) const
{
    ChipmunkSpace* space = ChipmunkSpace::getCurrent();
    if (!space)
        return false;
    // A vertical line at the body's side, from 128 down to 12.8 above the body point; the gap at
    // the bottom keeps the floor from counting as a wall.
    const float x = pos.x + signOf(direction) * (kHalfBodyWidth + reach);
    const cpShapeFilter ledges = {CP_NO_GROUP, 1024, 1024};
    return space->segmentQueryFirst(cpv(x, pos.y + 128.0f), cpv(x, pos.y + 12.8f), 0.0f, ledges);
}

void Player::fadeForRespawn(float dt, double time)
{
    const float f =
        respawnRequestedAt > 0.0 ? std::clamp(float((time - respawnRequestedAt) / kRespawnFade), 0.0f, 1.0f) : 0.0f;
    // Full opacity is 255 and falls to 55 as f reaches 1; at f = 0.5 the target is 155. With no
    // request f is 0, so the same lines bring the avatar back to opaque white.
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
    // A jump of more than a block, as after a teleport, is shown at once instead of as a slide.
    // Smaller gaps close by about 62% in a frame of 1/60 s.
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
    // The order of the values is the message's format. A body at (160, -240) is sent as (200,
    // 200): 160 * 1.25, and (-240 + 80) * -1.25.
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

}
