#pragma once

// A skeleton-animated human: the local player's avatar and other players. Only the hurt reaction the
// health command asks for exists yet; the rig, faces and tints come with the entity family.

#include <cstdint>

#include "world/Entity.h"

namespace kelvor {

class EntityAnimatedHuman : public Entity {
public:
    static EntityAnimatedHuman* create(int32_t entityId, const std::string& name, const ax::ValueMap& details);

    bool isAvatar() const override { return true; }

    // Shows the pained or surprised face; 3 is piercing damage.
    void flashDamage(int32_t damageType);
    int32_t getFlashCount() const { return flashCount; }
    int32_t getLastDamageType() const { return lastDamageType; }

private:
    EntityAnimatedHuman(int32_t entityId, std::string name) : Entity(entityId, 0, std::move(name)) {}

    int32_t flashCount = 0;
    int32_t lastDamageType = 0;
};

}
