#pragma once

// Reading server configuration through dotted paths with typed defaults, colour arithmetic and clamped
// interpolation. Stateless; the random picks draw from ax::rand.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/Color.h"
#include "base/Value.h"

namespace kelvor::ax_util {

// Exact key, then (unless it starts with "_") with "_" as blanks, then with "_" as "-".
ax::ValueMap::const_iterator findValueWithKeyVariants(const ax::ValueMap& map, const std::string& key);
// The value at a path of "."-separated keys, else the default; the reference points into the map.
const ax::Value& getValueAtPath(const ax::ValueMap& map, std::string_view path, const ax::Value& defaultValue);

bool getBool(const ax::ValueMap& map, std::string_view path, bool defaultValue);
int getInt(const ax::ValueMap& map, std::string_view path, int defaultValue);
unsigned int getUnsigned(const ax::ValueMap& map, std::string_view path, unsigned int defaultValue);
int64_t getInt64(const ax::ValueMap& map, std::string_view path, int64_t defaultValue);
uint64_t getUInt64(const ax::ValueMap& map, std::string_view path, uint64_t defaultValue);
float getFloat(const ax::ValueMap& map, std::string_view path, float defaultValue);
double getDouble(const ax::ValueMap& map, std::string_view path, double defaultValue);
std::string getString(const ax::ValueMap& map, std::string_view path, const std::string& defaultValue);
const ax::ValueVector& getValueVector(const ax::ValueMap& map, std::string_view path,
                                      const ax::ValueVector& defaultValue);
const ax::ValueMap& getValueMap(const ax::ValueMap& map, std::string_view path, const ax::ValueMap& defaultValue);

// Source entries replace destination entries of the same key; other destination entries stay.
void mergeValueMap(const ax::ValueMap& source, ax::ValueMap& destination);
// A key drawn with the values as weights; empty when the map is empty or nothing is picked.
std::string pickWeightedRandomKey(const ax::ValueMap& map);

ax::Color3B color3BFromInt(int rgb);
ax::Color4B color4BFromInt(int rgba);
// "RRGGBB" or "#RRGGBB"; any other length gives white.
ax::Color3B color3BFromHexString(std::string_view text);
ax::Color3B lerpColor3B(const ax::Color3B& from, const ax::Color3B& to, float t, bool step);
ax::Color3B desaturateColor3B(const ax::Color3B& color, float factor);
// Each channel varies by up to half its range either way, clamped to 0..255.
ax::Color4B randomColor4B(const ax::Color4B& base, const ax::Color4B& range);

float lerpClamped(float a, float b, float t);
// With step set, a call with t > 0 moves at least one unit toward b.
int lerpByte(int a, int b, float t, bool step);
// The text with its first letter, when an ASCII lower-case one, upper-cased.
std::string upperFirst(std::string text);

}
