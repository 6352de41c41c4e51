/*
 * Runs short-lived physics particles that a world renderer hands out and takes back for reuse. A
 * piece starts through launch(), which draws its looks and motion from an emitter's ranges, or
 * launchFragment(), which cuts a bit out of another sprite. Both end in start(), which adds the
 * body to the physics space and begins the countdown in update(). When life and fade are over, or
 * on a collision that spawns other debris, deactivate() takes the body out of the space, and only
 * then does the piece go back to the renderer.
 */
#include "render/Debris.h"

#include <algorithm>
#include <cmath>

#include "2d/sprites/SpriteFrame.h"
#include "base/Configuration.h"
#include "base/Director.h"
#include "base/Random.h"
#include "render/MaskedSpriteBatchNode.h"
#include "render/WorldRenderer.h"
#include "renderer/TextureCache.h"
#include "world/Player.h"
#include "world/WorldZone.h"
#include "world/definitions/Emitter.h"
#include "world/physics/ChipmunkBody.h"
#include "world/physics/Physical.h"

namespace kelvor {

namespace {

constexpr const char* kFrame = "debris/blob";
constexpr const char* kMaskAtlas = "masks+hd2.png";
constexpr const char* kFragmentMask = "masks/blob";
constexpr const char* kTrailKey = "debrisTrail";
constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kLongestFrame = 0.2f;
constexpr int32_t kFragmentZ = 30;

float rand01()
{
    return float(ax::rand()) / float(ax::randMax);
}

// base ± range / 2, one draw of the 0..32767 generator.
float spread(float base, float range)
{
    return base + (2.0f * rand01() - 1.0f) * range * 0.5f;
}

// Dropping the low 8 bits of a 32-bit draw leaves 24, which a float holds exactly, so the result
// stays below 1.
float uniform01()
{
    return float(ax::getRandomEngine()() >> 8) * (1.0f / 16777216.0f);
}

uint8_t spreadChannel(uint8_t base, uint8_t range)
{
    // Clamped before the cast because the spread can leave the byte range: base 250 with range 20
    // reaches up to 260.
    return uint8_t(std::clamp(spread(float(base), float(range)), 0.0f, 255.0f));
}

cpGroup playerGroup()
{
    // The player's address serves as the group id. Chipmunk skips collisions between shapes that
    // share a non-zero group, so pieces do not bump into one another.
    return reinterpret_cast<cpGroup>(Player::getCurrent());
}

}

Debris* Debris::create(WorldZone* zone)
{
    auto* debris = new Debris(zone);
    if (!debris->initDebris()) {
        delete debris;
        return nullptr;
    }
    debris->autorelease();
    return debris;
}

bool Debris::initDebris()
{
    if (!initWithSpriteFrameName(kFrame))
        return false;
    setMaskTexture(ax::Director::getInstance()->getTextureCache()->addImage(kMaskAtlas));
    setMaskFrameName(kOpaqueMask);
    physical = Physical::create(this);
    // Held for the whole life of the piece, across reuse, and released in the destructor.
    physical->retain();
    setVisible(false);
    return true;
}

Debris::~Debris()
{
    if (physical)
        physical->release();
}

void Debris::applyFrame(const Emitter& source)
{
    const uint32_t draw = ax::getRandomEngine()();
    ax::SpriteFrame* frame = source.sprites.empty() ? nullptr : source.sprites[(draw / 2) % source.sprites.size()];
    // Without a frame the piece is only hidden; launch() carries on, and it lives out its time
    // unseen.
    if (!frame) {
        setVisible(false);
        return;
    }
    // A batched sprite has to use the texture of its batch node, so only a free one may switch.
    if (!isBatched())
        setTexture(frame->getTexture());
    setTextureRectWithSize(frame->getRect(), frame->isRotated(), frame->getUntrimmedSize());
    setScale(spread(source.scaleBase, source.scaleRange));
    const ax::Color4B colour = {spreadChannel(source.colorBase.r, source.colorRange.r),
        spreadChannel(source.colorBase.g, source.colorRange.g), spreadChannel(source.colorBase.b, source.colorRange.b),
        spreadChannel(source.colorBase.a, source.colorRange.a)};
    setColor(ax::Color3B(colour.r, colour.g, colour.b));
    setOpacity(colour.a);
    setColorPremultiplied(true);
    setVisible(true);
}

void Debris::prepareBody(float radius, bool collides)
{
    // Only a colliding piece is given a circle; otherwise a body is made just to carry the motion.
    if (collides) {
        physical->setCircle(radius, cpvzero);
    } else {
        physical->createBody();
        physical->rebuildChipmunkObjects();
    }
    physical->setFilterGroup(playerGroup());
    physical->setCollisionType(kCollisionType);
    physical->setFilterBits(kFilterBits);
}

void Debris::moveUnder(ax::Node* parent, int32_t z)
{
    if (!parent || getParent() == parent)
        return;
    // The parent may hold the last reference, so the piece keeps itself alive between the two
    // parents. Removal without cleanup preserves its scheduled callbacks.
    retain();
    removeFromParentAndCleanup(false);
    parent->addChildWithZOrder(this, z);
    release();
}

void Debris::launch(Emitter* source, const ax::Vec2& point)
{
    if (!source)
        return;
    emitter = source;
    applyFrame(*source);
    const ax::Size size = getContentSize();
    // The radius is an eighth of the longer side: a 64 × 32 frame at scale 1 gives 8. applyFrame()
    // has to run first, since it sets the size and scale used here.
    prepareBody(getScale() * std::max(size.width, size.height) * 0.125f, source->collides);
    physical->setPosition(cpv(point.x, point.y));
    setPosition(point);
    const float angle = spread(source->angleBase, source->angleRange) * kDegreesToRadians;
    const float speed = spread(source->velocityBase, source->velocityRange);
    ChipmunkBody* body = physical->getBody();
    // Angles count from straight up: 0 degrees gives (0, speed) and 90 degrees gives (speed, 0).
    body->setVelocity(cpv(std::sin(angle) * speed, std::cos(angle) * speed));
    if (!source->gravity)
        body->setGravityScale(0.0f);
    body->setAngularVelocity(spread(source->angularVelocityBase, source->angularVelocityRange));
    WorldRenderer* renderer = zone ? zone->getWorldRenderer() : nullptr;
    moveUnder(renderer ? renderer->getDebrisLayer() : nullptr, getLocalZOrder());
    // Has to follow moveUnder(): changing parents can trigger onExit(), which would deactivate a
    // piece that is already active.
    start(std::clamp(source->life, kMinimumLife, kMaximumLife));
}

void Debris::launchFragment(ax::Sprite* source, const ax::Vec2& point, const ax::Vec2& velocity)
{
    if (!source)
        return;
    // With no emitter a fragment ignores collide(), leaves no trail and fades over the longest
    // fade time.
    emitter = nullptr;
    setMaskFrameName(kFragmentMask);
    const ax::Rect& mask = getMaskRect();
    const ax::Rect& from = source->getTextureRect();
    // Takes a mask-sized window from the middle of the source: a 64 × 64 rectangle at (100, 200)
    // with a 16 × 16 mask starts at (124, 224). The mask name must be set before its size is read.
    setTextureRect(ax::Rect(from.origin.x + from.size.width / 2 - mask.size.width / 2,
        from.origin.y + from.size.height / 2 - mask.size.height / 2, mask.size.width, mask.size.height));
    setScale(0.9f + 0.2f * uniform01());
    setColor(source->getColor());
    setOpacity(source->getOpacity());
    setColorPremultiplied(false);
    setVisible(true);
    prepareBody(getScale() * 8.0f, true);
    physical->setPosition(cpv(point.x, point.y));
    physical->setVelocity(cpv(velocity.x, velocity.y));
    physical->getBody()->setGravityScale(1.0f);
    setPosition(point);
    if (source->getParent() != getParent())
        moveUnder(source->getParent(), kFragmentZ);
    start(kFragmentLife);
}

void Debris::start(float seconds)
{
    physical->addToSpace();
    // Tells deactivate() that the body must leave the space before the piece can be handed back.
    inSpace = true;
    life = seconds;
    // The fade scales from this value, as the current opacity changes while it runs.
    initialOpacity = getOpacity();
    scheduleUpdate();
    active = true;
}

void Debris::collide(const ax::Vec2& point)
{
    if (!emitter)
        return;
    // The next emitter is fetched first because deactivate() clears the current one.
    if (Emitter* next = emitter->getCollisionEmitter()) {
        deactivate();
        if (WorldRenderer* renderer = zone ? zone->getWorldRenderer() : nullptr)
            renderer->spawnDebris(next, point);
        return;
    }
    // Contact can only shorten a drop's life, and it does not restart one that is already fading.
    if (drop && active && life > 0.0f)
        life = std::min(life, kDropLifeAfterContact);
}

void Debris::setTrailCount(int64_t count)
{
    if (count == trailCount)
        return;
    unscheduleKey(kTrailKey);
    // Scheduled without an interval, so one trail piece is spawned per frame.
    if (count > 0)
        scheduleCallback([this](float) { emitTrail(); }, kTrailKey);
    trailCount = count;
}

void Debris::emitTrail()
{
    // Ends the schedule one call after the last piece: a count of 3 spawns on three calls and
    // stops on the fourth. A deactivated piece has no emitter and stops here too.
    if (!emitter || trailCount < 1) {
        unscheduleKey(kTrailKey);
        return;
    }
    if (WorldRenderer* renderer = zone ? zone->getWorldRenderer() : nullptr)
        renderer->spawnDebris(emitter, getPosition());
    --trailCount;
}

void Debris::setLifetime(float seconds)
{
    // Ignored once the fade has begun. Zero or a negative time starts the fade at the next update.
    if (active && life > 0.0f)
        life = std::max(seconds, 0.0f);
}

void Debris::deactivate()
{
    // A second deactivation before the pool has it back would return it twice.
    if (!active)
        return;
    unscheduleUpdate();
    emitter = nullptr;
    active = false;
    drop = false;
    setVisible(false);
    if (!inSpace) {
        didLeaveSpace(this);
        return;
    }
    inSpace = false;
    // The removal reports back through the callback, so the renderer cannot reuse the piece while
    // its body is still in the space.
    physical->removeFromSpace(&Debris::didLeaveSpace);
}

void Debris::didLeaveSpace(ax::Object* owner)
{
    auto* debris = static_cast<Debris*>(owner);
    if (WorldRenderer* renderer = debris->zone ? debris->zone->getWorldRenderer() : nullptr)
        renderer->returnDebris(debris);
}

void Debris::update(float dt)
{
    // After a long stall this keeps a piece from using up its whole life in a single frame.
    dt = std::min(dt, kLongestFrame);
    if (!active)
        return;
    if (life <= 0.0f) {
        const float fade = emitter ? std::min(emitter->life, kLongestFade) : kLongestFade;
        // Life keeps counting below zero and so times the fade: with a fade of 0.5, a life of
        // -0.25 gives k = 0.5, and an initial opacity of 200 drops to 100. A fade time of zero
        // ends the piece at once.
        const float k = fade > 0.0f ? std::min(-life / fade, 1.0f) : 1.0f;
        if (k >= 1.0f) {
            deactivate();
            return;
        }
        setOpacity(uint8_t(float(initialOpacity) - float(initialOpacity) * k));
    }
    life -= dt;
}

void Debris::onExit()
{
    // A piece taken out of the scene gets no more updates, so it would never run out and return by
    // itself.
    if (active)
        deactivate();
    MaskedSprite::onExit();
}

}
