#pragma once

// One kind of entity from the game section's "entities" (creatures, machines, players, ghosts, falling
// and placed objects), shared read-only by every entity of that kind. The server names a kind only by
// its code. Emitters are the configuration's and are not retained.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/Object.h"
#include "base/Value.h"
#include "base/math/Vec2.h"

namespace kelvor {

class DefinitionReader;
class Emitter;

struct EntityAnimationDef {
    // The name the game asks for.
    std::string name;
    // The skeleton animation played.
    std::string sequence;
    // Queued to loop after the sequence has played once; empty: the sequence loops.
    std::string after;
    // Degrees the entity turns to while the animation is current.
    float rotation = 0.0f;
};

class EntityConfig : public ax::Object {
public:
    // The log name only names the definition in warnings about its values.
    // Geometry beyond these bounds gives the default with a warning: a kind scaled to 3e38 would make an
    // infinite body that the physics space refuses.
    static constexpr float kMaxScale = 16.0f;
    static constexpr float kMaxSizeBlocks = 64.0f;
    static constexpr float kMaxSpineOffset = 16.0f;

    static EntityConfig* create(const ax::ValueMap& definition, const std::string& logName = "entity");

    ~EntityConfig() override;

    bool init(const ax::ValueMap& definition, const std::string& logName = "entity");
    // -1 when no animation has the name.
    int getAnimationIndex(std::string_view animationName) const;

    int32_t code = -1;
    std::string group;
    std::string entityClass;
    // In blocks.
    ax::Vec2 size;
    float obstacle = 0.0f;
    float scaleBase = 1.0f;
    float scaleRange = 0.0f;
    bool flips = true;
    bool ghostly = false;
    bool block = false;
    bool collides = true;
    bool deathExplosion = false;
    bool circleShape = false;
    std::string spine;
    std::string spineSkin;
    // y points up: the definition's downward offset negated.
    ax::Vec2 spineOffset;
    ax::ValueVector sprites;
    std::vector<EntityAnimationDef> animations;
    std::map<std::string, int, std::less<>> animationIndex;
    ax::ValueMap emitters;
    Emitter* damageEmitter = nullptr;
    Emitter* deathEmitter = nullptr;
    std::vector<std::string> slots;
    std::vector<std::string> attachments;
    std::vector<std::string> sounds;
    std::vector<std::string> ambientSounds;
    std::vector<std::string> deathSounds;
    std::vector<std::string> powerOnSounds;

protected:
    EntityConfig() = default;

private:
    void readFlags(const DefinitionReader& reader);
    void readEmitters(const DefinitionReader& reader);
    void readGeometry(const DefinitionReader& reader);
    void readAnimations(const DefinitionReader& reader);
    void readLists(const DefinitionReader& reader);
};

}
