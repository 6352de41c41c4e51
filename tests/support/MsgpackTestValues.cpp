/*
 * Converts between bytes and hex text, builds random value trees and compares two trees by
 * content. randomValue and randomArray call each other, one level deeper each time, until the
 * depth limit leaves just scalars. Lengths and numbers lean towards the points where msgpack
 * changes its encoding, and the same generator state gives a repeatable source of draws.
 */
#include "support/MsgpackTestValues.h"

#include <bit>

#include <fmt/format.h>

namespace kelvor::test {

namespace {

using Type = ax::Value::Type;

bool isInteger(const ax::Value& value)
{
    // Looks at the low 16 bits of the type alone, so types that differ only in the upper half
    // count as the same kind.
    return (uint32_t(value.getType()) & 0xffffu) == 1;
}

bool isSigned(const ax::Value& value)
{
    return value.getType() == Type::INTEGER || value.getType() == Type::INT64;
}

__int128 integerOf(const ax::Value& value)
{
    // 128 bits hold both the signed and the unsigned range. In 64 bits, -1 and the largest uint64
    // would share one bit pattern and compare equal.
    return isSigned(value) ? __int128(value.asInt64()) : __int128(value.asUInt64());
}

std::string randomString(std::mt19937& random)
{
    static const size_t lengths[] = {0, 1, 31, 32, 255, 256, 65535, 65536};
    // One string in four takes a length from the table, on either side of the msgpack string
    // header limits; the rest have 0 to 39 bytes.
    size_t length = random() % 4 == 0 ? lengths[random() % std::size(lengths)] : random() % 40;
    // The bytes are arbitrary, so null characters and invalid UTF-8 occur.
    std::string text(length, 'a');
    for (auto& c : text)
        c = char(random());
    return text;
}

ax::Value randomScalar(std::mt19937& random)
{
    // Neighbours across the msgpack integer limits, such as 127 and 128 or -32 and -33.
    static const int64_t edges[] = {0, 1, 127, 128, 255, 256, 65535, 65536, -1, -32, -33, -128, -129, -32768, -32769,
        INT32_MIN, INT32_MAX, int64_t(INT32_MIN) - 1, int64_t(UINT32_MAX), int64_t(UINT32_MAX) + 1, INT64_MIN, INT64_MAX};
    int64_t edge = edges[random() % std::size(edges)];
    uint64_t bits = uint64_t(random()) << 32 | random();
    // The random shift spreads the magnitudes: a shift by 56 leaves -128 to 127, while unshifted
    // bits would nearly always need the widest encoding.
    int64_t number = random() % 2 ? edge : int64_t(bits) >> (random() % 64);
    switch (random() % 9) {
    case 0:
        // Narrowing keeps the low 32 bits, so the edge UINT32_MAX becomes -1 here.
        return ax::Value(int32_t(number));
    case 1:
        return ax::Value(uint32_t(number));
    case 2:
        return ax::Value(int64_t(number));
    case 3:
        return ax::Value(uint64_t(number));
    case 4:
        return ax::Value(float(number) / 3.0f);
    case 5:
        return ax::Value(double(number) / 7.0);
    case 6:
        return ax::Value(random() % 2 == 0);
    case 7:
        return ax::Value();
    default:
        return ax::Value(randomString(random));
    }
}

}

std::vector<uint8_t> fromHex(std::string_view hex)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < hex.size();) {
        if (hex[i] == ' ') {
            ++i;
            continue;
        }
        // Takes two digits at a time, so "0a ff" gives 10 and 255. A pair such as "zz" makes
        // std::stoi throw.
        bytes.push_back(uint8_t(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
        i += 2;
    }
    return bytes;
}

std::string toHex(const std::vector<uint8_t>& bytes)
{
    std::string hex;
    for (uint8_t byte : bytes)
        hex += fmt::format("{}{:02x}", hex.empty() ? "" : " ", byte);
    return hex;
}

bool sameValue(const ax::Value& left, const ax::Value& right)
{
    // Integers are settled before the type check because their stored types may differ: int 5
    // equals uint64 5, but not double 5.0.
    if (isInteger(left) || isInteger(right))
        return isInteger(left) && isInteger(right) && integerOf(left) == integerOf(right);
    if (left.getType() != right.getType())
        return false;
    switch (left.getType()) {
    case Type::FLOAT:
        // Comparing bits lets a NaN equal itself and tells 0.0 from -0.0, which == would not.
        return std::bit_cast<uint32_t>(left.asFloat()) == std::bit_cast<uint32_t>(right.asFloat());
    case Type::DOUBLE:
        return std::bit_cast<uint64_t>(left.asDouble()) == std::bit_cast<uint64_t>(right.asDouble());
    case Type::VECTOR: {
        const auto& a = left.asValueVector();
        const auto& b = right.asValueVector();
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (!sameValue(a[i], b[i]))
                return false;
        return true;
    }
    case Type::MAP: {
        const auto& a = left.asValueMap();
        const auto& b = right.asValueMap();
        // Keys are unique, so with equal sizes it is enough to look up the left keys in the right
        // map.
        if (a.size() != b.size())
            return false;
        for (const auto& [key, value] : a) {
            auto found = b.find(key);
            if (found == b.end() || !sameValue(value, found->second))
                return false;
        }
        return true;
    }
    default:
        return left == right;
    }
}

ax::ValueVector randomArray(std::mt19937& random, int depth)
{
    ax::ValueVector values;
    // One array in eight gets 16 to 19 elements, just past the 15 that fit the shortest msgpack
    // header.
    size_t count = random() % 8 == 0 ? 16 + random() % 4 : random() % 6;
    for (size_t i = 0; i < count; ++i)
        values.push_back(randomValue(random, depth + 1));
    return values;
}

ax::Value randomValue(std::mt19937& random, int depth)
{
    // From depth 4 on the pick is a scalar, which ends the recursion. Above that, eight picks in
    // ten are scalars.
    int pick = depth < 4 ? int(random() % 10) : 0;
    if (pick == 8)
        return ax::Value(randomArray(random, depth));
    if (pick == 9) {
        ax::ValueMap map;
        size_t count = random() % 8 == 0 ? 16 + random() % 4 : random() % 5;
        // Equal random keys overwrite each other, so the map may end up smaller than count.
        for (size_t i = 0; i < count; ++i)
            map[randomString(random)] = randomValue(random, depth + 1);
        return ax::Value(std::move(map));
    }
    return randomScalar(random);
}

}
