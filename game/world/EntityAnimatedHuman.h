#pragma once

// A skeleton-animated human: the local player's avatar and other players. Only the hurt reaction the
// health command asks for exists yet; the rig, faces and tints come with the animated entities.

#include <cstdint>

#include "world/Entity.h"

namespace kelvor {

class Item;

class EntityAnimatedHuman : public Entity {
public:
    // With the current configuration's kind 0.
    static EntityAnimatedHuman* create(int32_t entityId, const std::string& name, const ax::ValueMap& details);

    bool isHuman() const override { return true; }
    bool isAvatar() const override { return true; }

    // Shows the pained or surprised face; 3 is piercing damage.
    void flashDamage(int32_t damageType);
    int32_t getFlashCount() const { return flashCount; }
    int32_t getLastDamageType() const { return lastDamageType; }
    // Wall-clock seconds when the last tool swing began; 0 before any.
    double getSwingStartTime() const { return swingStartTime; }
    // The tool shown in the hand; null for none. Not retained: definitions outlive avatars.
    void setHeldItem(Item* item) { heldItem = item; }
    Item* getHeldItem() const { return heldItem; }

    // The item of the block being mined; not retained.
    Item* getMiningItem() const { return miningItem; }
    void setMiningItem(Item* item) { miningItem = item; }

private:
    EntityAnimatedHuman() = default;

    int32_t flashCount = 0;
    int32_t lastDamageType = 0;
    double swingStartTime = 0.0;
    Item* miningItem = nullptr;
    Item* heldItem = nullptr;
};

}
