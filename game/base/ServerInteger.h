#pragma once

// Reads the integers of server messages. The range is checked on the whole value before it is narrowed:
// a coordinate of 2^32 + 5 is out of range for 32 bits instead of becoming 5, and an item code of 65690 is
// no code instead of another item's. Integers of every wire width are taken, and reals whose integer part
// lies in the range (the wire's number kind covers both); anything else is no integer.

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "base/Value.h"

namespace kelvor {

class ServerInteger {
public:
    // The value when it lies in [low, high], else nothing.
    static std::optional<int64_t> read(const ax::Value& value, int64_t low, int64_t high);
    // The same for the whole range of T.
    template <typename T>
    static std::optional<T> readAs(const ax::Value& value)
    {
        const auto read = ServerInteger::read(value, int64_t(std::numeric_limits<T>::min()),
            int64_t(std::numeric_limits<T>::max()));
        return read ? std::optional<T>(T(*read)) : std::nullopt;
    }
    // A key that is a decimal number as a whole, e.g. an item code in a map.
    static std::optional<int64_t> parse(std::string_view text, int64_t low, int64_t high);
    // The integer part of a finite real in [low, high], else nothing.
    static std::optional<int64_t> fromReal(double value, int64_t low, int64_t high);
};

}
