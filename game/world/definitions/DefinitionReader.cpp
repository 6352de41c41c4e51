/*
 * Turns loosely typed configuration values into typed ones and puts the caller's default in place
 * of whatever is missing or unusable. Every getter starts at find, directly or through findScalar
 * or findNumber, which settle absence and kind before anything is converted; the floating-point
 * getters then check the converted result as well. The reader keeps a reference to the map it is
 * given, so that map must outlive it, and the pointers and references it hands out lead into that
 * map or to the two shared empty containers.
 */
#include "world/definitions/DefinitionReader.h"

#include <cmath>
#include <cstdlib>

#include "base/Log.h"
#include "base/ValueHelpers.h"

namespace kelvor {

namespace {

uint32_t kindOf(const ax::Value& value)
{
    return uint32_t(value.getType()) & 0xffffu;
}

bool isReal(const ax::Value& value)
{
    return value.getType() == ax::Value::Type::FLOAT || value.getType() == ax::Value::Type::DOUBLE;
}

// strtod leaves end at the first character it could not use, so the text counts as a number only
// when that is its very end: "12.5" passes, "12px" stops at the p and fails. Forms such as "inf"
// and "nan" pass too.
bool parsesAsNumber(const std::string& text)
{
    // Without this test empty text would pass, because strtod converts nothing and leaves end at
    // the start, which is then also the end.
    if (text.empty())
        return false;
    char* end = nullptr;
    std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size();
}

}

// Fallbacks for the getters that return references: a local empty container would be gone before
// the caller read it.
const ax::ValueVector DefinitionReader::emptyList;
const ax::ValueMap DefinitionReader::emptyMap;

DefinitionReader::DefinitionReader(const ax::ValueMap& map, std::string context)
    : definition(map), name(std::move(context))
{
}

const ax::Value* DefinitionReader::find(std::string_view path) const
{
    // A missing path comes back as Null, so it has the same kind as a stored nil and both end as a
    // null pointer.
    const ax::Value& value = ax_util::getValueAtPath(definition, path, ax::Value::Null);
    return value.getType() == ax::Value::Type::NONE ? nullptr : &value;
}

bool DefinitionReader::isScalar(const ax::Value& value)
{
    uint32_t kind = kindOf(value);
    // The range depends on the numeric order of ax::Value::Type; renumbering that enum would
    // silently change what the scalar and number getters accept.
    return kind >= 1 && kind <= 5;
}

bool DefinitionReader::isNumber(const ax::Value& value)
{
    if (value.getType() == ax::Value::Type::STRING)
        return parsesAsNumber(value.asString());
    return isScalar(value);
}

void DefinitionReader::warn(std::string_view what, std::string_view problem) const
{
    ax::logWarn("{}[GameConfig] {}: \"{}\" {}\n", name, what, problem);
}

const ax::Value* DefinitionReader::findScalar(std::string_view path) const
{
    const ax::Value* value = find(path);
    // Absence passes through as null without a warning; only a value of the wrong kind is
    // reported.
    if (value && !isScalar(*value)) {
        warn(path, "is not a single value; the default is used");
        return nullptr;
    }
    return value;
}

const ax::Value* DefinitionReader::findNumber(std::string_view path) const
{
    const ax::Value* value = find(path);
    if (!value)
        return nullptr;
    // Stored reals must also be finite, because converting an infinity or NaN to an integer has no
    // defined result in C++. Text is judged by its form alone.
    if (!isNumber(*value) || (isReal(*value) && !std::isfinite(value->asDouble()))) {
        warn(path, "is not a number; the default is used");
        return nullptr;
    }
    return value;
}

std::string DefinitionReader::getString(std::string_view path, const std::string& defaultValue) const
{
    const ax::Value* value = findScalar(path);
    return value ? value->asString() : defaultValue;
}

bool DefinitionReader::getBool(std::string_view path, bool defaultValue) const
{
    const ax::Value* value = findScalar(path);
    return value ? value->asBool(defaultValue) : defaultValue;
}

int64_t DefinitionReader::getInt64(std::string_view path, int64_t defaultValue) const
{
    const ax::Value* value = findNumber(path);
    return value ? value->asInt64(defaultValue) : defaultValue;
}

uint64_t DefinitionReader::getUInt64(std::string_view path, uint64_t defaultValue) const
{
    const ax::Value* value = findNumber(path);
    return value ? value->asUInt64(defaultValue) : defaultValue;
}

int32_t DefinitionReader::getInt(std::string_view path, int32_t defaultValue) const
{
    const ax::Value* value = findNumber(path);
    return value ? value->asInt(defaultValue) : defaultValue;
}

uint32_t DefinitionReader::getUnsigned(std::string_view path, uint32_t defaultValue) const
{
    const ax::Value* value = findNumber(path);
    return value ? value->asUnsigned(defaultValue) : defaultValue;
}

float DefinitionReader::getFloat(std::string_view path, float defaultValue) const
{
    const ax::Value* value = findNumber(path);
    if (!value)
        return defaultValue;
    float result = value->asFloat(defaultValue);
    // A finite double may still not fit a float: 1e300 passes findNumber, so the converted result
    // has to be tested again.
    if (!std::isfinite(result)) {
        warn(path, "is out of range; the default is used");
        return defaultValue;
    }
    return result;
}

double DefinitionReader::getDouble(std::string_view path, double defaultValue) const
{
    const ax::Value* value = findNumber(path);
    if (!value)
        return defaultValue;
    double result = value->asDouble(defaultValue);
    // Stored doubles were tested in findNumber, but text such as "inf" was not and can still turn
    // out non-finite here.
    if (!std::isfinite(result)) {
        warn(path, "is out of range; the default is used");
        return defaultValue;
    }
    return result;
}

const ax::ValueVector& DefinitionReader::getList(std::string_view path) const
{
    const ax::Value* value = find(path);
    if (!value)
        return emptyList;
    if (value->getType() != ax::Value::Type::VECTOR) {
        warn(path, "is not a list; the default is used");
        return emptyList;
    }
    return value->asValueVector();
}

const ax::ValueMap& DefinitionReader::getMap(std::string_view path) const
{
    const ax::Value* value = find(path);
    if (!value)
        return emptyMap;
    if (value->getType() != ax::Value::Type::MAP) {
        warn(path, "is not a map; the default is used");
        return emptyMap;
    }
    return value->asValueMap();
}

uint16_t DefinitionReader::getCode16(std::string_view path, uint16_t defaultValue) const
{
    const ax::Value* value = findNumber(path);
    if (!value)
        return defaultValue;
    // The wide value only decides about the warning. The result is cut to 16 bits: 70000 gives
    // 70000 - 65536 = 4464.
    int64_t wide = value->asInt64(defaultValue);
    if (wide < 0 || wide > 0xffff)
        warn(path, "is out of the 16-bit range; its low bits are used");
    return uint16_t(value->asUnsigned(defaultValue));
}

uint8_t DefinitionReader::getCode8(std::string_view path, uint8_t defaultValue) const
{
    const ax::Value* value = findNumber(path);
    if (!value)
        return defaultValue;
    // As in getCode16, but cut to 8 bits: 300 gives 300 - 256 = 44.
    int64_t wide = value->asInt64(defaultValue);
    if (wide < 0 || wide > 0xff)
        warn(path, "is out of the 8-bit range; its low bits are used");
    return uint8_t(value->asUnsigned(defaultValue));
}

std::vector<std::string> DefinitionReader::getStringList(std::string_view key) const
{
    const ax::Value* value = find(key);
    if (!value)
        return {};
    // A lone value counts as a list of one, so a definition may write either form.
    if (isScalar(*value))
        return {value->asString()};
    if (value->getType() != ax::Value::Type::VECTOR) {
        warn(key, "is neither a single value nor a list; the default is used");
        return {};
    }
    std::vector<std::string> strings;
    for (const ax::Value& element : value->asValueVector()) {
        // Nil elements are dropped silently and containers with a warning, so the result can be
        // shorter than the list and its positions need not match: "a", nil, "b" gives two strings.
        if (isScalar(element))
            strings.push_back(element.asString());
        else if (element.getType() != ax::Value::Type::NONE)
            warn(key, "holds an element that is not a single value; it is skipped");
    }
    return strings;
}

}
