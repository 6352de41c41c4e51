/*
 * Looks up values in nested maps by dotted path and converts them, and does colour and
 * interpolation arithmetic. The typed getters go through getValueAtPath, which resolves each path
 * segment with findValueWithKeyVariants. The colour blends rest on lerpClamped, so a factor
 * outside 0 to 1 cannot push a channel beyond its two ends.
 */
#include "base/ValueHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/Random.h"

namespace kelvor::ax_util {

namespace {

uint32_t kindOf(const ax::Value& value)
{
    // Keeps the low 16 bits of the type, the number getString tests.
    return uint32_t(value.getType()) & 0xffffu;
}

std::string replaced(std::string key, char with)
{
    std::replace(key.begin(), key.end(), '_', with);
    return key;
}

uint8_t hexPair(std::string_view text, size_t offset)
{
    // The copy gives strtol a terminated string of just two characters. Digits that are not
    // hexadecimal end the parse, so "zz" reads as 0.
    std::string pair(text.substr(offset, 2));
    return uint8_t(std::strtol(pair.c_str(), nullptr, 16));
}

uint8_t clampChannel(float value)
{
    // Clamps before the cast, because converting a float outside the byte range is undefined.
    return uint8_t(std::clamp(value, 0.0f, 255.0f));
}

uint8_t randomChannel(uint8_t base, uint8_t range)
{
    // Spreads a draw of 0 to 1 over half the range on both sides: base 100 with range 40 gives 80
    // to 120.
    float r = float(ax::rand()) / float(ax::randMax);
    return clampChannel((r * 2.0f - 1.0f) * float(range) * 0.5f + float(base));
}

}

ax::ValueMap::const_iterator findValueWithKeyVariants(const ax::ValueMap& map, const std::string& key)
{
    auto found = map.find(key);
    if (found != map.end() || key.starts_with('_'))
        return found;
    // All underscores change together: "a_b_c" is tried as "a b c" and then "a-b-c", never as a
    // mix.
    found = map.find(replaced(key, ' '));
    if (found != map.end())
        return found;
    return map.find(replaced(key, '-'));
}

const ax::Value& getValueAtPath(const ax::ValueMap& map, std::string_view path, const ax::Value& defaultValue)
{
    // Descends one map per segment: for "a.b" it finds "a", requires a map there, then returns "b"
    // from it. An empty path, a missing key or a non-map in the middle gives the default. The
    // result refers to the map or to the caller's default, so both must outlive its use.
    const ax::ValueMap* current = &map;
    while (!path.empty()) {
        size_t dot = path.find('.');
        auto found = findValueWithKeyVariants(*current, std::string(path.substr(0, dot)));
        if (found == current->end())
            return defaultValue;
        if (dot == std::string_view::npos)
            return found->second;
        if (found->second.getType() != ax::Value::Type::MAP)
            return defaultValue;
        current = &found->second.asValueMap();
        path.remove_prefix(dot + 1);
    }
    return defaultValue;
}

bool getBool(const ax::ValueMap& map, std::string_view path, bool defaultValue)
{
    // A missing path yields the shared null value, and the default is handed to its conversion;
    // the numeric getters below work the same way.
    return getValueAtPath(map, path, ax::Value::Null).asBool(defaultValue);
}

int getInt(const ax::ValueMap& map, std::string_view path, int defaultValue)
{
    return getValueAtPath(map, path, ax::Value::Null).asInt(defaultValue);
}

unsigned int getUnsigned(const ax::ValueMap& map, std::string_view path, unsigned int defaultValue)
{
    return getValueAtPath(map, path, ax::Value::Null).asUnsigned(defaultValue);
}

int64_t getInt64(const ax::ValueMap& map, std::string_view path, int64_t defaultValue)
{
    return getValueAtPath(map, path, ax::Value::Null).asInt64(defaultValue);
}

uint64_t getUInt64(const ax::ValueMap& map, std::string_view path, uint64_t defaultValue)
{
    return getValueAtPath(map, path, ax::Value::Null).asUInt64(defaultValue);
}

float getFloat(const ax::ValueMap& map, std::string_view path, float defaultValue)
{
    return getValueAtPath(map, path, ax::Value::Null).asFloat(defaultValue);
}

double getDouble(const ax::ValueMap& map, std::string_view path, double defaultValue)
{
    return getValueAtPath(map, path, ax::Value::Null).asDouble(defaultValue);
}

std::string getString(const ax::ValueMap& map, std::string_view path, const std::string& defaultValue)
{
    const ax::Value& value = getValueAtPath(map, path, ax::Value::Null);
    uint32_t kind = kindOf(value);
    // Other kinds return the default without asString being called.
    if (kind < 1 || kind > 5)
        return defaultValue;
    return value.asString();
}

const ax::ValueVector& getValueVector(const ax::ValueMap& map, std::string_view path,
                                      const ax::ValueVector& defaultValue)
{
    const ax::Value& value = getValueAtPath(map, path, ax::Value::Null);
    // A value of another type counts as missing. The default comes back by reference, so a
    // temporary passed here must not be used after the full expression.
    return value.getType() == ax::Value::Type::VECTOR ? value.asValueVector() : defaultValue;
}

const ax::ValueMap& getValueMap(const ax::ValueMap& map, std::string_view path, const ax::ValueMap& defaultValue)
{
    const ax::Value& value = getValueAtPath(map, path, ax::Value::Null);
    return value.getType() == ax::Value::Type::MAP ? value.asValueMap() : defaultValue;
}

void mergeValueMap(const ax::ValueMap& source, ax::ValueMap& destination)
{
    // Shallow: a nested map under the same key is replaced as a whole, not merged.
    for (const auto& [key, value] : source)
        destination[key] = value;
}

std::string pickWeightedRandomKey(const ax::ValueMap& map)
{
    if (map.empty())
        return {};
    double sum = 0.0;
    for (const auto& entry : map)
        sum += entry.second.asDouble(0.0);
    // Scales a draw to the total weight, then subtracts weights until it falls inside one. With
    // weights 1 and 3 a draw of 2 passes the first, leaving 1, and picks the second.
    double b = double(float(ax::rand()) / float(ax::randMax)) * sum;
    for (const auto& [key, value] : map) {
        double weight = value.asDouble(0.0);
        // The strict comparison keeps entries of weight 0 from being picked. If all weights are 0,
        // or the draw equals the full sum, the loop can run out and the result is empty.
        if (b < weight)
            return key;
        b -= weight;
    }
    return {};
}

ax::Color3B color3BFromInt(int rgb)
{
    // The casts keep the low byte of each shift: 0xFF8000 gives 255, 128, 0, and bits above the
    // lowest 24 are ignored.
    auto bits = uint32_t(rgb);
    return {uint8_t(bits >> 16), uint8_t(bits >> 8), uint8_t(bits)};
}

ax::Color4B color4BFromInt(int rgba)
{
    // Red is in the top byte and alpha in the lowest, so a plain RGB number cannot be passed here.
    auto bits = uint32_t(rgba);
    return {uint8_t(bits >> 24), uint8_t(bits >> 16), uint8_t(bits >> 8), uint8_t(bits)};
}

ax::Color3B color3BFromHexString(std::string_view text)
{
    size_t first;
    if (text.size() == 7 && text[0] == '#')
        first = 1;
    else if (text.size() == 6)
        first = 0;
    else
        return {255, 255, 255};
    return {hexPair(text, first), hexPair(text, first + 2), hexPair(text, first + 4)};
}

ax::Color3B lerpColor3B(const ax::Color3B& from, const ax::Color3B& to, float t, bool step)
{
    return {uint8_t(lerpByte(from.r, to.r, t, step)), uint8_t(lerpByte(from.g, to.g, t, step)),
            uint8_t(lerpByte(from.b, to.b, t, step))};
}

ax::Color3B desaturateColor3B(const ax::Color3B& color, float factor)
{
    // Grey is the plain mean of the channels: (255, 0, 0) has grey 85, and a factor of 0.5 gives
    // (170, 42, 42) after truncation.
    float grey = (float(color.r) + float(color.g) + float(color.b)) / 3.0f;
    return {uint8_t(lerpClamped(color.r, grey, factor)), uint8_t(lerpClamped(color.g, grey, factor)),
            uint8_t(lerpClamped(color.b, grey, factor))};
}

ax::Color4B randomColor4B(const ax::Color4B& base, const ax::Color4B& range)
{
    // Each channel has its own draw, so the hue can vary as well as the brightness.
    uint8_t r = randomChannel(base.r, range.r);
    uint8_t g = randomChannel(base.g, range.g);
    uint8_t b = randomChannel(base.b, range.b);
    uint8_t a = randomChannel(base.a, range.a);
    return {r, g, b, a};
}

float lerpClamped(float a, float b, float t)
{
    t = std::clamp(t, 0.0f, 1.0f);
    return a * (1.0f - t) + b * t;
}

int lerpByte(int a, int b, float t, bool step)
{
    // Without step, repeated small moves can stall: from 10 toward 20 at t = 0.01 the blend is
    // 10.1, which truncates back to 10. With step it rounds away from a, to 11, or to 19 when
    // going from 20 down to 10.
    float d = lerpClamped(float(a), float(b), t);
    if (step && std::fabs(float(a) - d) < 1.0f)
        return int(b > a ? std::ceil(d) : std::floor(d));
    return int(d);
}

std::string upperFirst(std::string text)
{
    // Compares bytes directly, so the locale plays no part and text starting with a non-ASCII
    // character stays as it is.
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z')
        text[0] = char(text[0] - 'a' + 'A');
    return text;
}

}
