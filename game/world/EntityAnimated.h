#pragma once

// An entity drawn by a skeleton: the kind's skeleton data, shared through the skeleton cache, shown by
// the entity's own skeleton node and animation state. Without skeleton data the entity still exists, with
// no size and nothing to draw.
// Reaches up to the world renderer and its debris for effects: a crossing of the design.

#include <cstdint>

#include "world/Entity.h"

namespace spine {
class SkeletonAnimation;
}

namespace kelvor {

class EntityAnimated : public Entity {
public:
    static constexpr float kSlotDebrisSpeed = 200.0f;
    static constexpr float kDefaultMix = 0.1f;

    void setupSprites() override;
    void layoutSprites() override;
    void applyDetails(const ax::ValueMap& newDetails) override;
    bool playAnimation(int32_t index) override;
    void spawnSlotEmitters() override;
    void setFlipped(bool flipped) override;
    void draw(ax::Renderer* renderer, const ax::Mat4& transform, uint32_t flags) override;

    // The skeleton's bounds times the entity's scale; (0, 0) without a skeleton.
    virtual ax::Size getSkeletonSize() const;

    // Null when the kind's skeleton data could not be loaded.
    spine::SkeletonAnimation* getSkeleton() const { return skeleton; }
    // The world point a slot emitter launches from, given its [emitter name, [fx, fy], angle] entry; false when
    // the entry or the slot is unusable.
    bool slotEmitterPoint(const std::string& slotName, const ax::Value& entry, ax::Vec2& point) const;

protected:
    friend class Entity;
    EntityAnimated() = default;

    // A child of the entity, owned by the node tree.
    spine::SkeletonAnimation* skeleton = nullptr;

private:
    void applySlotSwitches(const ax::Value& switches);
};

}
