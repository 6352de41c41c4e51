/*
 * Adds contact counts, footsteps and a death animation to the human rig. Ground contacts set the
 * grounded flag, while touchGround remembers what is underfoot for both its own footsteps and
 * playFootstep. Both ways of sounding a step share one timestamp, which spaces them out.
 */
#include "world/EntityAnimatedAvatar.h"

#include "base/AudioManager.h"
#include "spine/SkeletonAnimation.h"
#include "world/BaseBlock.h"
#include "world/definitions/Item.h"
#include "world/physics/Physical.h"

namespace kelvor {

EntityAnimatedAvatar* EntityAnimatedAvatar::createLocal(EntityConfig* definition, const ax::ValueMap& appearance)
{
    auto* avatar = new EntityAnimatedAvatar();
    // Set before initWithConfig so that set-up already sees the flag, which setAppearance tests
    // before announcing a change.
    avatar->setLocalPlayer(true);
    if (!avatar->initWithConfig(definition, "", appearance)) {
        avatar->release();
        return nullptr;
    }
    // The caller gets an autoreleased object and must retain it or add it to a parent to keep it.
    avatar->autorelease();
    return avatar;
}

EntityAnimatedAvatar* EntityAnimatedAvatar::create(EntityConfig* definition, const ax::ValueMap& details)
{
    auto* avatar = new EntityAnimatedAvatar();
    if (!avatar->initWithConfig(definition, "", details)) {
        avatar->release();
        return nullptr;
    }
    avatar->autorelease();
    return avatar;
}

void EntityAnimatedAvatar::setAlive(bool isAlive)
{
    if (alive && !isAlive) {
        if (skeleton)
            skeleton->setAnimation(0, "death-fall-back", false);
        // Forgetting the index lets playAnimation accept the same animation again after a revival.
        currentAnimation = -1;
    }
    alive = isAlive;
}

void EntityAnimatedAvatar::setGroundContacts(int64_t count)
{
    if (count < 0)
        count = 0;
    if (count == groundContacts)
        return;
    groundContacts = count;
    grounded = count > 0;
}

void EntityAnimatedAvatar::touchGround(const BaseBlock* block)
{
    if (!block)
        return;
    // Stored before the early return, so playFootstep knows the ground even without a physical
    // body.
    groundItem = block->getFrontItem();
    groundMod = block->getFrontMod();
    if (!physical || !groundItem)
        return;
    const cpVect velocity = physical->getVelocity();
    const double time = now();
    // Comparing squares avoids a root: (60, 60) gives 7200 and sounds, (60, 50) gives 6100 and
    // does not.
    if (velocity.x * velocity.x + velocity.y * velocity.y >= kFootstepSpeedSquared
        && time > lastFootstepTime + kFootstepInterval) {
        playFootstepSound();
        lastFootstepTime = time;
    }
}

// Forcing skips the interval but not the need for a ground item, and it restarts the interval too.
void EntityAnimatedAvatar::playFootstep(bool force)
{
    if (!groundItem)
        return;
    const double time = now();
    if (!force && time <= lastFootstepTime + kFootstepInterval)
        return;
    playFootstepSound();
    lastFootstepTime = time;
}

// Reads groundItem unchecked; both callers test it first.
void EntityAnimatedAvatar::playFootstepSound()
{
    if (AudioManager* audio = AudioManager::getInstance())
        audio->playSoundVariant("footsteps", groundItem->material, 0.3f, 0.0f, 0.15f);
}

}
