#pragma once

// A player's avatar: the human rig with the player's ground and head contacts, footsteps by the material
// underfoot and the fall of its death. The local player's avatar is built by the player model.

#include <cstdint>

#include "world/EntityAnimatedHuman.h"

namespace kelvor {

class BaseBlock;

class EntityAnimatedAvatar : public EntityAnimatedHuman {
public:
    static constexpr double kFootstepInterval = 0.15;
    // Squared points per second: footsteps sound from 80 points/s.
    static constexpr double kFootstepSpeedSquared = 6400.0;

    // The local player's avatar, of the player's kind and appearance; null when set-up fails.
    static EntityAnimatedAvatar* createLocal(EntityConfig* definition, const ax::ValueMap& appearance);
    // An avatar of no one, nameless, such as the portrait in the heads-up display; null when set-up fails.
    static EntityAnimatedAvatar* create(EntityConfig* definition, const ax::ValueMap& details);

    bool isAvatar() const override { return true; }
    // Dying plays "death-fall-back" once; coming back to life changes only the flag.
    void setAlive(bool isAlive) override;

    // Never below 0; grounded while above 0.
    void setGroundContacts(int64_t count);
    int64_t getGroundContacts() const { return groundContacts; }
    void setHeadContacts(int64_t count) { headContacts = count < 0 ? 0 : count; }
    int64_t getHeadContacts() const { return headContacts; }
    // Records the block's front item and mod; a footstep sounds when the avatar moves fast enough.
    void touchGround(const BaseBlock* block);
    void playFootstep(bool force);

    Item* getGroundItem() const { return groundItem; }
    uint8_t getGroundMod() const { return groundMod; }
    double getLastFootstepTime() const { return lastFootstepTime; }

private:
    friend class Entity;
    EntityAnimatedAvatar() = default;
    void playFootstepSound();

    int64_t groundContacts = 0;
    int64_t headContacts = 0;
    Item* groundItem = nullptr;
    uint8_t groundMod = 0;
    double lastFootstepTime = 0.0;
};

}
