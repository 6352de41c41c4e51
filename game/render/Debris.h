#pragma once

// One physical particle of the world: a small masked sprite with its own body that flies, bounces and
// fades out. Launched from an emitter definition (sparks, drops, steam) or as a fragment cut out of a
// block's sprite. The world renderer pools 2000 of them; a debris hands itself back to that pool once its
// body has left the space. Its shape (collision type 3, filter bits 256, the current player's group)
// meets blocks and the zone's bounds but never the player or other debris.

#include <cstdint>

#include <chipmunk/chipmunk.h>

#include "render/MaskedSprite.h"

namespace kelvor {

class Emitter;
class Physical;
class WorldZone;

class Debris : public MaskedSprite {
public:
    static constexpr cpCollisionType kCollisionType = 3;
    static constexpr cpBitmask kFilterBits = 256;
    static constexpr float kMinimumLife = 0.1f;
    static constexpr float kMaximumLife = 5.0f;
    static constexpr float kFragmentLife = 1.2f;
    // A drop that touches something lives at most this much longer.
    static constexpr float kDropLifeAfterContact = 0.5f;
    static constexpr float kLongestFade = 0.5f;

    // Null when the frame "debris/blob" cannot make a sprite.
    static Debris* create(WorldZone* zone);

    ~Debris() override;

    void launch(Emitter* emitter, const ax::Vec2& point);
    void launchFragment(ax::Sprite* source, const ax::Vec2& point, const ax::Vec2& velocity);
    // A contact with a block or the zone's bounds at the point; may run inside a physics step.
    void collide(const ax::Vec2& point);
    void setTrailCount(int64_t count);
    void setLifetime(float seconds);
    void deactivate();

    void update(float dt) override;
    void onExit() override;

    WorldZone* getZone() const { return zone; }
    Emitter* getEmitter() const { return emitter; }
    Physical* getPhysical() const { return physical; }
    int64_t getTrailCount() const { return trailCount; }
    int64_t getPoolIndex() const { return poolIndex; }
    void setPoolIndex(int64_t index) { poolIndex = index; }
    bool isActive() const { return active; }
    float getLife() const { return life; }
    uint8_t getInitialOpacity() const { return initialOpacity; }
    bool isDrop() const { return drop; }
    void setDrop(bool value) { drop = value; }
    // Set from launch until the body has left the space and the pool has it back.
    bool isReturning() const { return returning; }

private:
    explicit Debris(WorldZone* zone) : zone(zone) {}

    bool initDebris();
    void applyFrame(const Emitter& emitter);
    void prepareBody(float radius, bool collides);
    void moveUnder(ax::Node* parent, int32_t z);
    void start(float seconds);
    void emitTrail();
    static void didLeaveSpace(ax::Object* owner);

    WorldZone* zone;
    Emitter* emitter = nullptr;
    int64_t trailCount = 0;
    Physical* physical = nullptr;
    int64_t poolIndex = -1;
    bool active = false;
    float life = 0.0f;
    uint8_t initialOpacity = 255;
    bool drop = false;
    bool inSpace = false;
    bool returning = false;
};

}
