/*
 * Turns effect names, mining progress and blasts into debris, sprites, sounds and shaking.
 * playEffect resolves a name as an emitter first and then as one of the built-in effects; bombs go
 * on to playExplosion, which picks a rule by the name's ending and adds clouds, a sprite, shake
 * time and a sound. Debris comes from the shared pool through takeDebris, which may yield null, so
 * a launch can silently drop out. Earthquake and blast shakes are only recorded as time left;
 * updateShake spends that time and moves the world node. Mining shares nextFragmentTime as its
 * throttle.
 */
#include "render/WorldRenderer.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include <fmt/format.h>

#include "2d/Animation.h"
#include "2d/sprites/SpriteBatchNode.h"
#include "2d/sprites/SpriteFrame.h"
#include "2d/sprites/SpriteFrameCache.h"
#include "base/Random.h"
#include "base/Utils.h"
#include "base/actions/Animate.h"
#include "base/actions/CallFunc.h"
#include "base/actions/CallFuncN.h"
#include "base/actions/DelayTime.h"
#include "base/actions/FadeOut.h"
#include "base/actions/MoveBy.h"
#include "base/actions/ScaleBy.h"
#include "base/actions/Sequence.h"
#include "base/actions/Spawn.h"
#include "gui/MultiLabel.h"
#include "render/Debris.h"
#include "render/Lightmapper.h"
#include "render/MaskedSpriteBatchNode.h"
#include "render/WorldLayerRenderer.h"
#include "base/AudioManager.h"
#include "base/NodeHelpers.h"
#include "base/ValueHelpers.h"
#include "world/BaseBlock.h"
#include "world/Entity.h"
#include "world/GameConfig.h"
#include "world/Player.h"
#include "world/WorldZone.h"
#include "world/definitions/Emitter.h"
#include "world/physics/ChipmunkBody.h"
#include "world/physics/ChipmunkSpace.h"
#include "world/physics/Physical.h"

namespace kelvor {

namespace {

// Half of kBlockSize, so a start point offset by up to this much on each axis stays within the
// block around its centre.
constexpr float kFragmentHalfSpread = 40.0f;
// Only sprites of these atlases break into fragments.
constexpr const char* kFragmentLayers[] = {"base", "back", "fronter", "fronterBiome"};

// The design's chance rolls and spreads divide the 0..32767 generator by its maximum: [0, 1].
float randUnit()
{
    return float(ax::rand()) / float(ax::randMax);
}

float uniform()
{
    return ax::random(0.0f, 1.0f);
}

// Belongs at the end of a sequence, since it takes the node that runs the action out of the scene.
ax::CallFuncN* removeSelf()
{
    return ax::CallFuncN::create([](ax::Node* node) { node->removeFromParent(); });
}

// The zone's clock takes precedence, so times compared with each other must all come from here;
// the engine's time serves when there is no zone.
double nowOf(const WorldZone* zone)
{
    return zone ? zone->now() : ax::utils::getTimeInSeconds();
}

// The length test must come first: without it the unsigned subtraction would wrap for a text
// shorter than the suffix, and compare would throw.
bool endsWith(const std::string& text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Three fields have special values. A null sound lets playExplosion choose by distance and count,
// a null framePrefix means neither sprite nor sky flash, and a negative shakeFactor means the
// factor is worked out from the count. A cloudAmount of 0 launches no clouds.
struct ExplosionRule {
    const char* suffix;
    const char* sound;
    const char* framePrefix;
    const char* cloud;
    int32_t frames;
    float shakeFactor;
    float cloudAmount;
};

// Matched in order by the end of the effect's name; the last row takes every other bomb.
constexpr ExplosionRule kExplosionRules[] = {
    {"stomp", "ExplosionPip", nullptr, "explosion cloud small", 6, -1.0f, 0.15f},
    {"fire", "ExplosionIncendiary", "boom-incendiary", "explosion cloud small", 6, 0.7f, 0.65f},
    {"acid", "ExplosionIncendiary", "boom-acid", "explosion cloud steam", 5, 0.7f, 0.25f},
    {"frost", "ExplosionPip", "boom-frost", "explosion cloud steam", 6, 0.7f, 0.3f},
    {"electric", "electrical_burst_01", "boom-electric", "explosion cloud small", 6, 0.7f, 0.3f},
    {"teleport", "electrical_fuse_burst_08", "boom-teleport", "explosion cloud small", 7, 0.45f, 0.0f},
    {"", nullptr, "boom", "explosion cloud small", 7, 1.0f, 1.0f},
};

const ExplosionRule& explosionRuleFor(const std::string& name)
{
    for (const ExplosionRule& rule : kExplosionRules)
        if (endsWith(name, rule.suffix))
            return rule;
    return kExplosionRules[std::size(kExplosionRules) - 1];
}

// Callers must test the result, which is null when there is no current configuration.
Emitter* emitterNamed(const std::string& name)
{
    GameConfig* config = GameConfig::getCurrent();
    return config ? config->getEmitter(name) : nullptr;
}

}

// The roll must be strictly below the chance, so a chance of 0 never wins. Null means either a
// lost roll or an exhausted pool, and the caller can't tell which.
Debris* WorldRenderer::spawnDebrisWithChance(Emitter* emitter, const ax::Vec2& point, float chance)
{
    if (!emitter || chance <= float(ax::rand()) / float(ax::randMax))
        return nullptr;
    Debris* debris = takeDebris();
    if (debris) {
        const float a = float(ax::rand()) / float(ax::randMax);
        const float b = float(ax::rand()) / float(ax::randMax);
        // Spreads the start by up to half a block times the emitter's range on each axis: a range
        // of 0.5 gives -20 to 20 points. The sound below still uses the unspread point.
        const ax::Vec2 offset((2 * a - 1) * 0.5f * kBlockSize * emitter->positionRange.x,
            (2 * b - 1) * 0.5f * kBlockSize * emitter->positionRange.y);
        debris->launch(emitter, point + offset);
    }
    AudioManager* audio = AudioManager::getInstance();
    if (audio && !emitter->sound.empty()) {
        if (emitter->localizeSound)
            audio->playSoundAt(emitter->sound, point, 1.0f, 1.0f);
        else
            audio->playSound(emitter->sound, 1.0f, 0.0f, 1.0f);
    }
    return debris;
}

Debris* WorldRenderer::spawnDebris(Emitter* emitter, const ax::Vec2& point)
{
    return emitter ? spawnDebrisWithChance(emitter, point, emitter->frequency) : nullptr;
}

// Two spreads add up: the point is first picked anywhere in the block, up to 40 points from its
// centre, then spawnDebrisWithChance adds the emitter's own range. With a range of 1, debris can
// start 80 points away on an axis.
Debris* WorldRenderer::spawnDebrisAtBlock(Emitter* emitter, BaseBlock* block)
{
    if (!emitter || !block)
        return nullptr;
    const float u = float(ax::rand()) / float(ax::randMax);
    const float v = float(ax::rand()) / float(ax::randMax);
    const ax::Vec2 point = WorldZone::blockToPoint(block->getX(), block->getY()) +
        ax::Vec2((u - 0.5f) * kBlockSize, (v - 0.5f) * kBlockSize);
    return spawnDebrisWithChance(emitter, point, emitter->frequency);
}

// Missing frames are skipped. When none is found crackAnimation stays null, and
// generateMiningCracks then runs a plain delay instead.
void WorldRenderer::buildCrackAnimation()
{
    std::vector<ax::SpriteFrame*> cracks;
    for (const char* name : {"crack-1", "crack-2", "crack-3"})
        if (ax::SpriteFrame* frame = ax::SpriteFrameCache::getInstance()->findFrame(name))
            cracks.push_back(frame);
    if (cracks.empty())
        return;
    crackAnimation = ax::Animation::createWithSpriteFrames(cracks, 1.0f, 1);
    // The created animation is autoreleased, so it must be retained to outlive this frame and
    // serve later minings.
    if (crackAnimation)
        crackAnimation->retain();
}

// Plays without a chance roll, for effects out of view that launch no debris. The emitter must not
// be null.
void WorldRenderer::playEmitterSound(const Emitter* emitter, const ax::Vec2& point)
{
    AudioManager* audio = emitter->sound.empty() ? nullptr : AudioManager::getInstance();
    if (!audio)
        return;
    if (emitter->localizeSound)
        audio->playSoundAt(emitter->sound, point, 1.0f, 1.0f);
    else
        audio->playSound(emitter->sound, 1.0f, 0.0f, 1.0f);
}

void WorldRenderer::spawnDebrisByName(const std::string& name, const ax::Vec2& point, float chance)
{
    if (Emitter* emitter = emitterNamed(name))
        spawnDebrisWithChance(emitter, point, chance);
}

// Compares in block units, because viewRect counts blocks and not points. Both edges are
// inclusive.
bool WorldRenderer::isPointVisible(const ax::Vec2& point) const
{
    const ax::Vec2 block = WorldZone::pointToBlock(point);
    return block.x >= viewRect.origin.x && block.x <= viewRect.origin.x + viewRect.size.width &&
           block.y >= viewRect.origin.y && block.y <= viewRect.origin.y + viewRect.size.height;
}

// The meaning of count depends on the name: launches for an emitter, seconds for an earthquake,
// strength for a bomb; a level-up ignores both it and the point. An emitter with a matching name
// wins over the built-in effects, and an unknown name does nothing.
void WorldRenderer::playEffect(const std::string& name, int64_t count, const ax::Vec2& point)
{
    if (Emitter* emitter = emitterNamed(name)) {
        // Out of view, one sound replaces all launches, which saves pool slots for debris that can
        // be seen.
        if (!isPointVisible(point)) {
            playEmitterSound(emitter, point);
            return;
        }
        // Each launch rolls against the emitter's frequency on its own, so count is the upper
        // limit, and each won roll plays the sound again.
        for (int64_t i = 0; i < count; ++i)
            spawnDebrisWithChance(emitter, point, emitter->frequency);
        return;
    }
    if (name == "earthquake") {
        // A new earthquake replaces a running one, even when that one had longer to go.
        earthquakeTimeLeft = float(count);
        earthquakeOrigin = point;
        return;
    }
    if (name.rfind("levelup", 0) == 0) {
        if (Player* player = Player::getCurrent())
            player->setLevelUpUntil(nowOf(zone) + 2.5);
        if (AudioManager* audio = AudioManager::getInstance())
            audio->playSound("sfx-flourish-1", 1.0f, 0.0f, 1.0f);
        return;
    }
    if (name.rfind("bomb", 0) == 0)
        playExplosion(name, count, point);
}

// Clouds, sprite and flash need the point in view, while shake and sound also reach a player who
// can't see the blast. Distances are in blocks from the player, or from the camera when there is
// no player.
void WorldRenderer::playExplosion(const std::string& name, int64_t count, const ax::Vec2& point)
{
    const Player* player = Player::getCurrent();
    const ax::Vec2 playerPoint = player ? player->getPosition() : camera;
    const float blocksAway = (point - playerPoint).length() / kBlockSize;
    // Written as a negated comparison so that a distance that is not a number is dropped too,
    // along with blasts 100 or more blocks away.
    if (!(blocksAway < 100.0f))
        return;
    const ExplosionRule& rule = explosionRuleFor(name);
    const float n = float(count);
    if (isPointVisible(point)) {
        launchExplosionClouds(count, point, rule.cloud, rule.cloudAmount);
        if (rule.framePrefix) {
            // The flash fades linearly with distance: full at the player, 0.5 at 10 blocks and
            // nothing from 20 blocks on.
            showExplosionSprite(rule.framePrefix, rule.frames, count, point);
            // The blast lights the sky the nearer it is to the player.
            if (lightmapper)
                lightmapper->setFlash(ax_util::lerpClamped(1.0f, 0.0f, blocksAway / 20));
        }
    }
    // For the negative factor, a count of 1 gives 0.6 and counts from 3 up give 1.
    const float shakeFactor = rule.shakeFactor < 0 ? std::clamp(0.2f * n + 0.4f, 0.0f, 1.0f) : rule.shakeFactor;
    // Keeps the longer of the running and the new shake instead of adding them up. A "fire" bomb
    // of count 5 at 10 blocks gives 1.0 halved to 0.5, times 0.7, so 0.35 seconds.
    shakeTimeLeft = std::max(shakeTimeLeft, ax_util::lerpClamped(0.2f * n, 0.0f, blocksAway / 20) * shakeFactor);
    const char* sound = rule.sound;
    if (!sound)
        sound = blocksAway >= 30 ? "ExplosionDistant" : count >= 6 ? "ExplosionPop" : "ExplosionPip";
    if (AudioManager* audio = AudioManager::getInstance())
        audio->playSoundAt(sound, point, 1.0f, 2.0f);
}

void WorldRenderer::launchExplosionClouds(int64_t count, const ax::Vec2& point, const std::string& cloud, float amount)
{
    const float n = float(count);
    Emitter* emitter = amount > 0 ? emitterNamed(cloud) : nullptr;
    if (emitter) {
        // The amount scales after the rounding down, so the limit may be a fraction and the loop
        // runs up to the next whole number: count 4 and amount 0.65 with a roll of 11 give 7.15,
        // hence 8 tries.
        const float launches = std::floor(ax::random(2 * n, 3.5f * n)) * amount;
        const float pull = n * amount / 3;
        for (int64_t i = 0; float(i) < launches; ++i) {
            Debris* debris = spawnDebrisWithChance(emitter, point, emitter->frequency);
            if (!debris)
                continue;
            // Scales the debris's distance from the blast by pull. Count 4 with amount 0.65 gives
            // about 0.87, drawing it inward; count 6 with amount 1 gives 2, pushing it to twice
            // the distance.
            const ax::Vec2 pulled = point * (1 - pull) + debris->getPosition() * pull;
            // Body and node must move together, since followBody copies a body's position onto its
            // node and would undo a move of the node alone.
            debris->getPhysical()->setPosition(cpv(pulled.x, pulled.y));
            debris->setPosition(pulled);
            debris->setScale(debris->getScale() * ax_util::lerpClamped(0.5f, 1.0f, pull));
        }
    }
    // The limit is strict, so "acid" with exactly 0.25 gets no large clouds while "frost" with 0.3
    // does.
    Emitter* large = amount > 0.25f ? emitterNamed("explosion cloud large") : nullptr;
    if (!large)
        return;
    const float launches = std::floor(ax::random(0.3f * n, 0.6f * n)) * amount;
    for (int64_t i = 0; float(i) < launches; ++i)
        spawnDebrisWithChance(large, point, large->frequency);
}

// Needs the effect batch and the first frame, and gives up quietly without them; later missing
// frames just shorten the animation.
void WorldRenderer::showExplosionSprite(const std::string& prefix, int32_t frames, int64_t count, const ax::Vec2& point)
{
    ax::SpriteFrameCache* cache = ax::SpriteFrameCache::getInstance();
    ax::SpriteFrame* first = cache->findFrame(fmt::format("explosions/{}-1", prefix));
    if (!effectBatch || !first)
        return;
    std::vector<ax::SpriteFrame*> animationFrames;
    for (int32_t i = 1; i <= frames; ++i)
        if (ax::SpriteFrame* frame = cache->findFrame(fmt::format("explosions/{}-{}", prefix, i)))
            animationFrames.push_back(frame);
    ax::Animation* animation = ax::Animation::createWithSpriteFrames(animationFrames, 0.08f, 1);
    ax::Sprite* sprite = ax::Sprite::createWithSpriteFrame(first);
    if (!animation || !sprite)
        return;
    const float n = float(count);
    sprite->setScale(ax::random(0.4f * n, 0.5f * n));
    sprite->setPosition(point);
    sprite->setRotation(ax::random(0.0f, 360.0f));
    effectBatch->addChild(sprite);
    // The spawn lasts as long as its longer part, so 7 frames of 0.08 seconds play out in 0.56
    // although the scaling ends after 0.3. The scaling multiplies the start size: count 4 shrinks
    // it to 0.6, count 10 grows it to 1.5.
    sprite->runAction(ax::Sequence::create(
        {ax::Spawn::create({ax::Animate::create(animation), ax::ScaleBy::create(0.3f, 0.15f * n)}), removeSelf()}));
}

void WorldRenderer::followPhysicsBodies(float dt)
{
    ChipmunkSpace* space = zone ? zone->getSpace() : nullptr;
    if (!space)
        return;
    space->eachBody([this, dt](ChipmunkBody* body) { followBody(body, dt); });
}

// Static bodies don't move, so their nodes are left alone. Entities are tested before plain nodes
// because they place themselves through updatePosition; an owner of neither kind is ignored.
void WorldRenderer::followBody(ChipmunkBody* body, float dt)
{
    if (body->getType() == ChipmunkBody::STATIC)
        return;
    const cpVect point = body->getPosition();
    if (auto* entity = dynamic_cast<Entity*>(body->getOwner())) {
        const ax::Size size = entity->getContentSize();
        const float margin = std::max(size.width, size.height);
        // Grows the view on all four sides by the entity's larger dimension, so that one whose
        // centre is just outside but whose edge shows still counts as near.
        ax::Rect near = visibleWorldRect;
        near.origin -= ax::Vec2(margin, margin);
        near.size = ax::Size(near.size.width + 2 * margin, near.size.height + 2 * margin);
        entity->updatePosition(dt, near.containsPoint(ax::Vec2(float(point.x), float(point.y))));
    } else if (auto* node = dynamic_cast<ax::Node*>(body->getOwner())) {
        node->setPosition(ax::Vec2(float(point.x), float(point.y)));
        // The body's angle is in radians and the node takes degrees.
        node->setRotation(body->getAngle() * 57.29578f);
    }
}

// Must run after the world node has been given its position for the frame, because the offset is
// added to it and would pile up otherwise.
void WorldRenderer::updateShake(float dt)
{
    Player* player = Player::getCurrent();
    const ax::Vec2 playerPoint = player ? player->getPosition() : camera;
    // Full strength while 8 or more seconds remain, then fading out evenly: 4 seconds left give
    // 0.5.
    const float f = std::clamp(earthquakeTimeLeft * 0.125f, 0.0f, 1.0f);
    float g = 0.0f;
    float h = 0.0f;
    if (earthquakeTimeLeft > 0) {
        earthquakeTimeLeft -= dt;
        // Strength drops with the distance from the origin over 300 blocks but never below 0.1, so
        // a running earthquake is felt everywhere in the zone.
        g = std::clamp(1 - (playerPoint - earthquakeOrigin).length() / kBlockSize / 300, 0.1f, 1.0f);
        h = ax_util::lerpClamped(0.0f, 9.6f, g * f);
        Physical* physical = player ? player->getPhysical() : nullptr;
        ChipmunkBody* body = physical ? physical->getBody() : nullptr;
        // Comparing the roll with dt makes the jolts average about one per second whatever the
        // frame rate. They need a strength above 0.5 and a player standing on the ground.
        if (body && g * f > 0.5f && player->isOnGround() && randUnit() < dt) {
            const float o = ax_util::lerpClamped(15.0f, 50.0f, g * f) * kBlockSize;
            const float u = uniform();
            const float v = uniform();
            // The sideways part goes either way by up to half of o: at full strength o is 50
            // blocks, or 4000, giving -2000 to 2000. The other part runs from 40 to 187.2.
            body->applyImpulseAtLocalPoint(cpv((2 * u * o - o) * 0.5f, (v * 1.84f + 0.5f) * kBlockSize), cpvzero);
        }
    }
    // Runs each frame, also without an earthquake: g is then 0 and so is the last argument. It
    // reaches its full 1 at a combined strength of 0.2.
    if (AudioManager* audio = AudioManager::getInstance())
        audio->setAmbience("earthquake", 1.0f, std::clamp(g * f * 5, 0.0f, 1.0f));
    if (shakeTimeLeft > 0) {
        shakeTimeLeft -= dt;
        // Blast shake adds to the earthquake's, at its full 80 while 2 or more seconds remain and
        // falling with the time left.
        h += ax_util::lerpClamped(0.0f, 80.0f, shakeTimeLeft * 0.5f);
    }
    shakeOffset = ax::Vec2();
    if (h <= 0)
        return;
    const float u = uniform();
    const float v = uniform();
    // Each axis moves by at most half of h either way, so a full blast shake of 80 displaces the
    // world by up to 40 points.
    shakeOffset = ax::Vec2((2 * u * h - h) * 0.5f, (2 * v * h - h) * 0.5f);
    worldNode->setPosition(worldNode->getPosition() + shakeOffset);
}

MultiLabel* WorldRenderer::showFloatingText(const std::string& text, const ax::Vec2& point, const ax::Color3B& color,
    bool shortDisplay)
{
    MultiLabel* label = MultiLabel::create("console+hd.fnt", text);
    if (!label)
        return nullptr;
    label->setScale(0.8f);
    label->setColor(color);
    label->setOpacity(222);
    label->setPosition(point);
    labelLayer->addChild(label);
    const float seconds = shortDisplay ? 1.5f : 3.0f;
    // Both branches last equally long: for a short text, a 1.0 second wait and a 0.5 second fade
    // match the 1.5 second rise, and the label is then removed.
    label->runAction(ax::Spawn::create({ax::MoveBy::create(seconds, ax::Vec2(0.0f, shortDisplay ? 25.0f : 40.0f)),
        ax::Sequence::create({ax::DelayTime::create(seconds - 0.5f), ax::FadeOut::create(0.5f), removeSelf()})}));
    return label;
}

// Does nothing unless the zone is active.
void WorldRenderer::showItemPickup(Item* item, const ax::Vec2& point)
{
    if (!item || !item->inventoryFrame || !zone || zone->getState() != WorldZone::ACTIVE)
        return;
    ax::Sprite* sprite = ax::Sprite::createWithSpriteFrame(item->inventoryFrame);
    if (!sprite)
        return;
    sprite->setPosition(point);
    sprite->setScale(0.5f);
    // A screen blend, which can only brighten what lies behind the icon.
    sprite->setBlendFunc({ax::backend::BlendFactor::ONE, ax::backend::BlendFactor::ONE_MINUS_SRC_COLOR});
    sprite->setColor(item->spriteColor);
    pickupLayer->addChild(sprite);
    ax_util::fadeOutAndRemove(sprite, 0.5f);
    sprite->runAction(ax::MoveBy::create(0.5f, ax::Vec2(0.0f, 88.0f)));
}

// The sprite carries the timer as well as the picture, so one is made even when the crack frame is
// missing; otherwise finishMining would never be called.
ax::FiniteTimeAction* WorldRenderer::generateMiningCracks(BaseBlock* block, BlockLayer layer, float duration)
{
    if (!block)
        return nullptr;
    ax::SpriteFrame* frame = ax::SpriteFrameCache::getInstance()->findFrame("crack-1");
    ax::Sprite* sprite = frame ? ax::Sprite::createWithSpriteFrame(frame) : ax::Sprite::create();
    if (!sprite)
        return nullptr;
    const ax::Size& size = sprite->getContentSize();
    // An empty sprite has no size to scale from.
    if (size.width > 0 && size.height > 0)
        ax_util::scaleToSize(sprite, ax::Size(kBlockSize, kBlockSize), false);
    sprite->setPosition(WorldZone::blockToPoint(block->getX(), block->getY()));
    // Without the effect atlas the cracks are not seen, but the mining still takes its time.
    ax::Node* parent = effectBatch ? static_cast<ax::Node*>(effectBatch) : flashLayer;
    parent->addChild(sprite);
    ax::FiniteTimeAction* cracks = crackAnimation ? static_cast<ax::FiniteTimeAction*>(ax::Animate::create(crackAnimation))
                                                  : ax::DelayTime::create(duration);
    // Must precede the sequence, which takes its parts' durations when it is created. The frames
    // share the time evenly: three frames over 6 seconds show for 2 seconds each.
    cracks->setDuration(duration);
    ax::Sequence* sequence =
        ax::Sequence::create({cracks, ax::CallFunc::create([block, layer] { block->finishMining(layer); })});
    sprite->runAction(sequence);
    return sequence;
}

void WorldRenderer::spawnMiningFragments(BaseBlock* block, BlockLayer layer, bool steam)
{
    if (!block)
        return;
    const double now = nowOf(zone);
    if (now <= nextFragmentTime)
        return;
    // Set before spawning, because steam puffs push this time back further: three of them add 0.15
    // seconds to the interval.
    nextFragmentTime = now + kFragmentInterval;
    spawnBlockFragments(block, layer, steam, ax::random(2, 4));
}

void WorldRenderer::spawnBlockFragments(BaseBlock* block, BlockLayer layer, bool steam, int32_t count)
{
    if (!block || activeDebris >= kDebrisPoolSize)
        return;
    auto* sprite = dynamic_cast<ax::Sprite*>(block->getSpriteForLayer(layer));
    // A block sprite's user data points to the layer renderer that drew it; without one there is
    // no atlas to judge by.
    auto* renderer = sprite ? static_cast<WorldLayerRenderer*>(sprite->getUserData()) : nullptr;
    if (!renderer)
        return;
    ax::Texture2D* texture = renderer->getBatchNode()->getTexture();
    // Compares textures, not layer names, so a sprite from another layer that shares one of these
    // atlases breaks into fragments too.
    const bool fragmentable = std::any_of(std::begin(kFragmentLayers), std::end(kFragmentLayers), [&](const char* name) {
        const WorldLayerRenderer* candidate = getLayer(name);
        return candidate && candidate->getBatchNode()->getTexture() == texture;
    });
    if (!fragmentable)
        return;
    const ax::Vec2 centre = WorldZone::blockToPoint(block->getX(), block->getY());
    const Player* player = Player::getCurrent();
    ax::Vec2 direction = centre - (player ? player->getPosition() : camera);
    direction.normalize();
    const ax::Vec2 base = direction * ax::random(1000.0f, 2500.0f);
    const float r1 = uniform() * 0.2f - 0.1f;
    const float r2 = uniform() * 0.2f - 0.1f;
    // Mixes a part along the line from the player with a part across it, each up to a tenth of the
    // base speed and of either sign. Base (2000, 0) with r1 0.05 and r2 -0.1 gives (100, 200). The
    // whole burst shares this velocity and start point.
    const ax::Vec2 velocity(base.x * r1 + base.y * r2, base.y * r1 - base.x * r2);
    const float a = randUnit();
    const float b = randUnit();
    const ax::Vec2 start = centre + ax::Vec2((2 * a - 1) * kFragmentHalfSpread, (2 * b - 1) * kFragmentHalfSpread);
    Emitter* steamEmitter = steam ? emitterNamed("steam") : nullptr;
    for (int32_t i = 0; i < count; ++i) {
        // Checked before takeDebris, so that no pool slot is counted active without being
        // launched.
        if (steam && !steamEmitter)
            return;
        Debris* debris = takeDebris();
        if (!debris)
            return;
        debris->setRotation(uniform() * 360.0f);
        if (!steam) {
            debris->launchFragment(sprite, start, velocity);
            continue;
        }
        debris->launch(steamEmitter, start);
        // The velocity, colour and scale come after the launch because they adjust what the
        // emitter has set up.
        debris->getPhysical()->setVelocity(cpv(velocity.x * 0.5f, velocity.y * 0.5f));
        debris->setColor(ax::Color3B(90, 60, 30));
        debris->setScale(debris->getScale() * 0.5f);
        nextFragmentTime += 0.05;
    }
}

void WorldRenderer::showMiningFlash(ax::Sprite* sprite)
{
    if (!sprite)
        return;
    // The blend adds to what is already drawn, so three stacked copies make the flash stronger
    // than one could.
    for (int i = 0; i < 3; ++i) {
        ax::Sprite* flash = ax::Sprite::createWithTexture(sprite->getTexture());
        if (!flash)
            return;
        flash->setBlendFunc({ax::backend::BlendFactor::ONE_MINUS_SRC_ALPHA, ax::backend::BlendFactor::ONE});
        flash->setTextureRect(sprite->getTextureRect());
        // Position, rotation, flip and scale are copied unchanged, so the sprite's parent and the
        // flash layer must share the same coordinates for the flash to cover it.
        flash->setPosition(sprite->getPosition());
        flash->setRotation(sprite->getRotation());
        flash->setFlippedX(sprite->isFlippedX());
        flash->setScaleXY(sprite->getScaleX(), sprite->getScaleY());
        flashLayer->addChildWithZOrder(flash, 20);
        ax_util::fadeOutAndRemove(flash, 0.25f);
    }
}

}
