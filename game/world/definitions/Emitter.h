#pragma once

// A particle burst's definition from the game section's "emitters": read-only once the configuration
// is loaded. The particle code reads the members directly. Its collision emitter is not retained: both
// live in the configuration's emitter maps for the whole run.

#include <cstdint>
#include <string>
#include <vector>

#include "base/Color.h"
#include "base/Object.h"
#include "base/Value.h"
#include "base/math/Vec2.h"

namespace ax {
class SpriteFrame;
}

namespace kelvor {

class Emitter : public ax::Object {
public:
    static Emitter* create(const ax::ValueMap& definition, const std::string& name);

    ~Emitter() override;

    bool initWithConfig(const ax::ValueMap& definition, const std::string& name);
    // Looks "collision emitter" up in the current configuration; run once every emitter exists.
    void resolveCollisionEmitter();
    Emitter* getCollisionEmitter() const { return collisionEmitter; }

    std::string name;
    uint16_t code = 0;
    bool collides = false;
    bool gravity = false;
    float frequency = 0.0f;
    float life = 0.0f;
    float velocityBase = 0.0f;
    float velocityRange = 0.0f;
    float angularVelocityBase = 0.0f;
    float angularVelocityRange = 0.0f;
    float scaleBase = 0.0f;
    float scaleRange = 0.0f;
    float angleBase = 0.0f;
    float angleRange = 0.0f;
    ax::Vec2 positionRange;
    ax::Color4B colorBase{0, 0, 0, 0};
    ax::Color4B colorRange{0, 0, 0, 0};
    std::string sound;
    bool localizeSound = false;
    // Null entries for frames the cache lacks; the particle code skips them.
    std::vector<ax::SpriteFrame*> sprites;
    ax::ValueMap config;

protected:
    Emitter() = default;

    // Copies every particle setting; name, code and definition stay empty.
    void copySettingsFrom(const Emitter& source);

    Emitter* collisionEmitter = nullptr;
};

}
