#pragma once

// Helpers the msgpack tests share: hex texts, random value trees and a comparison that looks at numbers
// rather than at the width they were stored in.

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "base/Value.h"

namespace kelvor::test {

std::vector<uint8_t> fromHex(std::string_view hex);
std::string toHex(const std::vector<uint8_t>& bytes);

// Same kind of thing and same content; integers compare by numeric value.
bool sameValue(const ax::Value& left, const ax::Value& right);

// A random tree of every kind the codec writes, with strings and containers around the header limits.
ax::Value randomValue(std::mt19937& random, int depth);
ax::ValueVector randomArray(std::mt19937& random, int depth);

}
