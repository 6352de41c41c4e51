#pragma once

// A thing of the zone that the server places besides blocks: creatures, machines, players, block
// entities. It follows the positions the server sends, carries a body for collisions, shows its name and
// plays its sounds. The kind's definition picks the concrete class (Entity::create); the entity's own
// quad never shows a texture, so its horizontal-flip flag only records the facing.
// Reaches up, as the design crosses: to the world renderer and its debris for effects, and to the
// interface's multi-label for the name.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "2d/sprites/Sprite.h"
#include "base/Value.h"
#include "base/math/Vec2.h"

namespace ax {
class Clock;
}

namespace kelvor {

class EntityConfig;
class MultiLabel;
class Physical;

class Entity : public ax::Sprite {
public:
    static constexpr const char* kFramedImage = "entities+hd2.png";
    static constexpr const char* kHumanImage = "characters-animated+hd2.png";
    // Bounds what the server can make an entity hold.
    static constexpr size_t kMaxExtraConfigs = 16;
    static constexpr size_t kMaxDetails = 256;
    static constexpr size_t kMaxDetailText = 1024;

    // Null for a null definition or a class name that matches none.
    static Entity* create(EntityConfig* definition, const std::string& name, const ax::ValueMap& details);
    // The kind of the current game configuration; an unknown code becomes a plain framed entity, with
    // one warning per code.
    static Entity* createForCode(int32_t code, const std::string& name, const ax::ValueMap& details);

    // The wall clock of every entity timer; null is the system's. Tests install their own.
    static void setClock(const ax::Clock* source);
    // Seconds of the entity clock.
    static double now();

    ~Entity() override;

    virtual bool initWithConfig(EntityConfig* definition, const std::string& name, const ax::ValueMap& details);
    virtual void updatePosition(float dt, bool smooth);
    virtual void setupSprites() {}
    virtual void layoutSprites() {}
    virtual void createPhysical();
    virtual void playEntrySoundEffects();
    virtual void applyDetails(const ax::ValueMap& newDetails);
    virtual bool playAnimation(int32_t) { return false; }
    virtual void spawnSlotEmitters() {}
    virtual void playDeathEffects();
    // Shown through the world renderer above the entity, stacked over texts shown shortly before; with
    // replace, a text shown at least 0.1 s ago fades out first.
    virtual void showFloatingText(const std::string& text, const ax::Color3B& color, bool shortDisplay, bool replace);
    virtual void setFlipped(bool flipped);
    virtual bool isHuman() const { return false; }
    virtual bool isAvatar() const { return false; }
    virtual ax::Size getPhysicsSize() const { return getContentSize(); }
    virtual ax::Vec2 getPhysicsOffset() const { return {}; }
    virtual void setAlive(bool isAlive) { alive = isAlive; }

    void update(float dt) override;
    void onExit() override;

    void spawnAt(const ax::Vec2& point);
    bool playAnimationNamed(const std::string& animationName);
    bool isBlock() const;
    bool isGroundedRecently() const;

    EntityConfig* getConfig() const { return config; }
    EntityConfig* getEffectiveConfig() const { return effectiveConfig; }
    // The server's kind code, also when the configuration lacks it.
    int32_t getCode() const { return code; }
    const ax::ValueMap& getDetails() const { return details; }
    const std::string& getEntityName() const { return name; }
    int32_t getEntityId() const { return entityId; }
    void setEntityId(int32_t id) { entityId = id; }
    int32_t getCurrentAnimation() const { return currentAnimation; }
    bool isUntracked() const { return untracked; }
    MultiLabel* getNameLabel() const { return nameLabel; }
    const std::vector<EntityConfig*>& getExtraConfigs() const { return extraConfigs; }
    const std::unordered_map<std::string, ax::Sprite*>& getFrameSprites() const { return frameSprites; }
    const ax::Vec2& getTargetPosition() const { return targetPosition; }
    float getTargetRotation() const { return targetRotation; }
    void setTargetRotation(float degrees) { targetRotation = degrees; }
    bool isTinted() const { return tinted; }
    const ax::Color3B& getTintColor() const { return tintColor; }
    bool hasSpawned() const { return spawned; }
    bool isAlive() const { return alive; }
    bool isStealthed() const { return stealthed; }
    ax::Node* getFloatingText() const { return floatingText; }
    float getFloatingTextStack() const { return floatingTextStack; }
    bool isLocalPlayer() const { return localPlayer; }
    void setLocalPlayer(bool local) { localPlayer = local; }
    bool isFlipped() const { return isFlippedX(); }
    void setGrounded(bool onGround) { grounded = onGround; }
    Physical* getPhysical() const { return physical; }

protected:
    Entity() = default;

    // A new entity of the named class; null for a name the table lacks.
    static Entity* makeForClass(std::string_view className);
    // The definition of entities whose kind the configuration lacks; lives for the run.
    static EntityConfig* fallbackConfig();

    // Uniform in [0, 1) from the top 24 bits of one draw of the engine's random engine.
    static float unitRandom();
    // Plays one of the names, chosen by the engine's random engine, at the entity's position.
    void playOneOf(const std::vector<std::string>& names, float loudness) const;
    void setFrameSprite(const std::string& key, ax::Sprite* sprite);

    EntityConfig* config = nullptr;
    int32_t code = -1;
    EntityConfig* effectiveConfig = nullptr;
    ax::ValueMap details;
    std::string name;
    int32_t entityId = 0;
    int32_t currentAnimation = -1;
    bool untracked = false;
    MultiLabel* nameLabel = nullptr;
    std::vector<EntityConfig*> extraConfigs;
    std::unordered_map<std::string, ax::Sprite*> frameSprites;
    ax::Vec2 targetPosition;
    float targetRotation = 0.0f;
    ax::Color3B tintColor;
    bool tinted = false;
    bool spawned = false;
    bool alive = false;
    bool stealthed = false;
    bool localPlayer = false;
    bool grounded = false;
    double lastGroundedTime = 0.0;
    // Retained.
    ax::Node* floatingText = nullptr;
    double floatingTextTime = 0.0;
    float floatingTextStack = 0.0f;
    Physical* physical = nullptr;
    double nextSlotEmitTime = 0.0;

private:
    bool initSheet();
    void followTarget(float dt, bool smooth);
    void readExtraConfigs(const ax::ValueMap& initialDetails);
    void createNameLabel(const std::string& labelText);
    void releaseNameLabel();
    void applyStealth(bool on);
};

}
