#pragma once

// A thing of the zone the server moves: a creature, another player's avatar or a block entity. Only what
// the server commands drive exists yet: the stored details, the position target, the animation and the
// facing; drawing, bodies and sounds come with the entity family.

#include <cstdint>
#include <string>

#include "base/Node.h"
#include "base/Value.h"
#include "base/math/Vec2.h"

namespace kelvor {

class EntityConfig;

class Entity : public ax::Node {
public:
    // The configuration is that of the current game configuration for the code, or none.
    static Entity* create(int32_t entityId, int32_t code, const std::string& name, const ax::ValueMap& details);

    int32_t getEntityId() const { return entityId; }
    int32_t getCode() const { return code; }
    const std::string& getEntityName() const { return entityName; }
    EntityConfig* getConfig() const { return config; }

    // Merges the map into the stored details.
    void applyDetails(const ax::ValueMap& newDetails);
    const ax::ValueMap& getDetails() const { return details; }

    // Players' avatars are drawn from their own rig, centred on their position.
    virtual bool isAvatar() const { return false; }
    // The configuration's "block" flag.
    bool isBlock() const;

    bool playAnimation(int32_t index);
    int32_t getAnimation() const { return animation; }
    void setFlipped(bool isFlipped) { flipped = isFlipped; }
    bool isFlipped() const { return flipped; }

    // The first call also places the entity; later ones only move its target.
    void spawnAt(const ax::Vec2& point);
    bool hasSpawned() const { return spawned; }
    const ax::Vec2& getPositionTarget() const { return positionTarget; }

protected:
    Entity(int32_t entityId, int32_t code, std::string name);
    bool initWithDetails(const ax::ValueMap& initialDetails);

private:
    int32_t entityId;
    int32_t code;
    std::string entityName;
    EntityConfig* config = nullptr;
    ax::ValueMap details;
    int32_t animation = 0;
    bool flipped = false;
    bool spawned = false;
    ax::Vec2 positionTarget;
};

}
