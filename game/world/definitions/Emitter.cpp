/*
 * Builds a particle emitter from its definition map and links it to the emitter named for
 * collisions. create runs initWithConfig, which stores a copy of the map and reads the settings
 * from that copy. The link is a separate, later step, resolveCollisionEmitter, because the emitter
 * it names may not exist yet while emitters are still being created; it reads the stored copy
 * again. Sprite frames and the linked emitter are kept as plain pointers without a retain.
 */
#include "world/definitions/Emitter.h"

#include "2d/sprites/SpriteFrameCache.h"
#include "world/GameConfig.h"
#include "world/definitions/DefinitionReader.h"

namespace kelvor {

namespace {

// A list of exactly `count` numbers, else empty.
bool readNumbers(const DefinitionReader& reader, std::string_view key, size_t count, ax::ValueVector& out)
{
    const ax::ValueVector& list = reader.getList(key);
    // A missing key arrives as the empty list and fails here without a warning, as does a list of
    // the wrong length.
    if (list.size() != count)
        return false;
    for (const ax::Value& element : list) {
        if (!DefinitionReader::isNumber(element))
            return false;
    }
    // Written only after every element has passed, so a caller never sees a partly checked list.
    out = list;
    return true;
}

// Anything but exactly four numbers gives all-zero channels. Each channel keeps its low 8 bits and
// is not clamped, so 256 becomes 0, not 255.
ax::Color4B readColor(const DefinitionReader& reader, std::string_view key)
{
    ax::ValueVector channels;
    if (!readNumbers(reader, key, 4, channels))
        return {0, 0, 0, 0};
    return {uint8_t(channels[0].asUnsigned()), uint8_t(channels[1].asUnsigned()), uint8_t(channels[2].asUnsigned()),
            uint8_t(channels[3].asUnsigned())};
}

ax::SpriteFrame* findFrame(const ax::Value& name)
{
    if (!DefinitionReader::isScalar(name))
        return nullptr;
    return ax::SpriteFrameCache::getInstance()->findFrame(name.asString());
}

std::vector<ax::SpriteFrame*> readSprites(const DefinitionReader& reader)
{
    const ax::Value* sprites = reader.find("sprites");
    if (!sprites)
        return {};
    // Any value that is not a list is treated as one name; a map therefore gives a single null
    // entry.
    if (sprites->getType() != ax::Value::Type::VECTOR)
        return {findFrame(*sprites)};
    std::vector<ax::SpriteFrame*> frames;
    for (const ax::Value& name : sprites->asValueVector())
        frames.push_back(findFrame(name));
    return frames;
}

}

Emitter* Emitter::create(const ax::ValueMap& definition, const std::string& name)
{
    auto* emitter = new Emitter();
    // The result needs no check, since initWithConfig has no failing path: bad values turn into
    // defaults.
    emitter->initWithConfig(definition, name);
    emitter->autorelease();
    return emitter;
}

Emitter::~Emitter() = default;

bool Emitter::initWithConfig(const ax::ValueMap& definition, const std::string& emitterName)
{
    // The copy must come before the reader, which only refers to the map; config then lives as
    // long as the emitter.
    config = definition;
    name = emitterName;
    DefinitionReader reader(config, "emitter " + name);
    code = reader.getCode16("code", 0);
    collides = reader.getBool("collides", false);
    gravity = reader.getBool("gravity", false);
    frequency = reader.getFloat("frequency", 0.0f);
    life = reader.getFloat("life", 0.0f);
    velocityBase = reader.getFloat("velocity base", 0.0f);
    velocityRange = reader.getFloat("velocity range", 0.0f);
    angularVelocityBase = reader.getFloat("angular velocity base", 0.0f);
    angularVelocityRange = reader.getFloat("angular velocity range", 0.0f);
    scaleBase = reader.getFloat("scale base", 0.0f);
    scaleRange = reader.getFloat("scale range", 0.0f);
    angleBase = reader.getFloat("angle base", 0.0f);
    angleRange = reader.getFloat("angle range", 0.0f);
    ax::ValueVector range;
    positionRange = readNumbers(reader, "position range", 2, range) ? ax::Vec2(range[0].asFloat(), range[1].asFloat())
                                                                     : ax::Vec2(0.0f, 0.0f);
    colorBase = readColor(reader, "color base");
    colorRange = readColor(reader, "color range");
    sound = reader.getString("sound", "");
    localizeSound = reader.getBool("localize sound", false);
    sprites = readSprites(reader);
    return true;
}

void Emitter::resolveCollisionEmitter()
{
    DefinitionReader reader(config, "emitter " + name);
    GameConfig* gameConfig = GameConfig::getCurrent();
    // Without a current configuration the link is set to null, and a repeated call replaces the
    // earlier link.
    collisionEmitter = gameConfig ? gameConfig->getEmitter(reader.getString("collision emitter", "")) : nullptr;
}

// A setting added to the class must be added here as well, or the copy keeps its default. The
// collision link is not copied, and the sprites vector copies pointers, so both emitters share the
// frames.
void Emitter::copySettingsFrom(const Emitter& source)
{
    collides = source.collides;
    gravity = source.gravity;
    frequency = source.frequency;
    life = source.life;
    velocityBase = source.velocityBase;
    velocityRange = source.velocityRange;
    angularVelocityBase = source.angularVelocityBase;
    angularVelocityRange = source.angularVelocityRange;
    scaleBase = source.scaleBase;
    scaleRange = source.scaleRange;
    angleBase = source.angleBase;
    angleRange = source.angleRange;
    positionRange = source.positionRange;
    colorBase = source.colorBase;
    colorRange = source.colorRange;
    sound = source.sound;
    localizeSound = source.localizeSound;
    sprites = source.sprites;
}

}
