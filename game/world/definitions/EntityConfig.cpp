/*
 * Fills one entity kind's settings from its definition map in a single pass of five readers run by
 * init. The map and its reader are needed only during that pass: lasting values are copied into
 * members, while the damage and death emitters are borrowed pointers looked up in the current
 * configuration, which must have its emitters ready first. Scales, sizes and spine offsets go
 * through bounded, so an extreme number becomes a default with a warning.
 */
#include "world/definitions/EntityConfig.h"

#include <cmath>

#include "world/GameConfig.h"
#include "world/definitions/DefinitionReader.h"

namespace kelvor {

namespace {

Emitter* emitterNamed(const std::string& name)
{
    GameConfig* config = GameConfig::getCurrent();
    return config ? config->getEmitter(name) : nullptr;
}

// Gives 0 for a missing or non-numeric element, so callers can ask for an index past the end of a
// short list.
float elementAsFloat(const ax::ValueVector& list, size_t index)
{
    if (index >= list.size() || !DefinitionReader::isNumber(list[index]))
        return 0.0f;
    return list[index].asFloat();
}

// A value whose size is beyond the bound (or not a number) gives the default.
float bounded(const DefinitionReader& reader, std::string_view key, float value, float bound, float defaultValue)
{
    // The limit is on magnitude and includes the bound itself: with a bound of 16, both -16 and 16
    // pass and 16.5 gives the default.
    if (std::isfinite(value) && std::fabs(value) <= bound)
        return value;
    reader.warn(key, "is out of range; the default is used");
    return defaultValue;
}

}

EntityConfig* EntityConfig::create(const ax::ValueMap& definition, const std::string& logName)
{
    auto* config = new EntityConfig();
    if (!config->init(definition, logName)) {
        // The object is not in the autorelease pool yet and nobody else holds it, so it is deleted
        // directly.
        delete config;
        return nullptr;
    }
    config->autorelease();
    return config;
}

EntityConfig::~EntityConfig() = default;

bool EntityConfig::init(const ax::ValueMap& definition, const std::string& logName)
{
    DefinitionReader reader(definition, logName);
    readFlags(reader);
    readEmitters(reader);
    readGeometry(reader);
    readAnimations(reader);
    readLists(reader);
    return true;
}

void EntityConfig::readFlags(const DefinitionReader& reader)
{
    code = reader.getInt("code", -1);
    group = reader.getString("group", "");
    entityClass = reader.getString("class", "");
    flips = reader.getBool("flips", true);
    ghostly = reader.getBool("ghostly", false);
    block = reader.getBool("block", false);
    collides = reader.getBool("collides", true);
    deathExplosion = reader.getBool("death_explosion", false);
    circleShape = reader.getString("shape", "") == "circle";
    spine = reader.getString("spine", "");
    spineSkin = reader.getString("spine_skin", "");
    sprites = reader.getList("sprites");
    obstacle = reader.getFloat("obstacle", 0.0f);
    // The checked plain scale is the default for the spine scale, which wins when given: "scale
    // base" 2 alone gives 2, and adding "spine_scale_base" 3 gives 3. A spine scale beyond the
    // bound falls back to 1, not to the plain scale.
    const float plainScale = bounded(reader, "scale base", reader.getFloat("scale base", 1.0f), kMaxScale, 1.0f);
    scaleBase = bounded(reader, "spine_scale_base", reader.getFloat("spine_scale_base", plainScale), kMaxScale, 1.0f);
    scaleRange = bounded(reader, "scale range", reader.getFloat("scale range", 0.0f), kMaxScale, 0.0f);
}

void EntityConfig::readEmitters(const DefinitionReader& reader)
{
    emitters = reader.getMap("emitters");
    damageEmitter = emitterNamed(reader.getString("damage emitter", ""));
    deathEmitter = emitterNamed(reader.getString("death emitter", ""));
    // Covers both a missing key and a name whose lookup yields null.
    if (!deathEmitter)
        deathEmitter = damageEmitter;
}

// One-element lists leave the second coordinate at 0.
void EntityConfig::readGeometry(const DefinitionReader& reader)
{
    const ax::ValueVector& sizeList = reader.getList("size");
    if (!sizeList.empty()) {
        auto whole = [&](size_t i) {
            const float blocks = i < sizeList.size() ? float(sizeList[i].asInt(0)) : 0.0f;
            // Each coordinate is judged by itself: a size of 65 by 2 keeps the 2 and turns the 65
            // into 0.
            return bounded(reader, "size", blocks, kMaxSizeBlocks, 0.0f);
        };
        size = ax::Vec2(whole(0), whole(1));
    }
    const ax::ValueVector& offset = reader.getList("spine_offset");
    if (!offset.empty()) {
        auto fraction = [&](size_t i) {
            return bounded(reader, "spine_offset", elementAsFloat(offset, i), kMaxSpineOffset, 0.0f);
        };
        // A definition of 0.5, 0.25 becomes (0.5, -0.25).
        spineOffset = ax::Vec2(fraction(0), -fraction(1));
    }
}

void EntityConfig::readAnimations(const DefinitionReader& reader)
{
    // "animations" wins when it is a list. Any other value there, even one of the wrong kind,
    // leads to "spine_animations".
    const ax::Value* listed = reader.find("animations");
    const ax::ValueVector& list = listed && listed->getType() == ax::Value::Type::VECTOR
                                      ? listed->asValueVector()
                                      : reader.getList("spine_animations");
    for (const ax::Value& element : list) {
        if (element.getType() != ax::Value::Type::MAP) {
            reader.warn("animations", "holds an element that is not a map; it is skipped");
            continue;
        }
        DefinitionReader animation(element.asValueMap(), reader.context());
        EntityAnimationDef def;
        def.name = animation.getString("name", "");
        // Each name falls back to the one before it: "name" alone serves for all, "spine_name"
        // replaces it as the sequence, and "sequence_name" overrides both.
        std::string spineName = animation.getString("spine_name", def.name);
        def.sequence = animation.getString("sequence_name", spineName);
        def.after = animation.getString("after", "");
        def.rotation = animation.getFloat("rotation", 0.0f);
        // Must run before the push and the move: the current size is the position the definition
        // is about to take, and the move may empty def.name. With a duplicate name both
        // definitions stay in the vector and the index points at the later one.
        animationIndex[def.name] = int(animations.size());
        animations.push_back(std::move(def));
    }
}

void EntityConfig::readLists(const DefinitionReader& reader)
{
    slots = reader.getStringList("slots");
    attachments = reader.getStringList("attachments");
    sounds = reader.getStringList("sound");
    ambientSounds = reader.getStringList("ambient sound");
    deathSounds = reader.getStringList("death sound");
    powerOnSounds = reader.getStringList("power on");
}

int EntityConfig::getAnimationIndex(std::string_view animationName) const
{
    // The map's std::less<> lets the view be looked up without building a string.
    auto found = animationIndex.find(animationName);
    return found == animationIndex.end() ? -1 : found->second;
}

}
