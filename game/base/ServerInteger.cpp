/*
 * Turns loosely typed numbers, decimal text and reals into an int64_t within a caller's bounds.
 * Each route first makes sure that the value fits int64_t, then shares one inclusive range test;
 * failure is an empty optional.
 */
#include "base/ServerInteger.h"

#include <charconv>
#include <cmath>

namespace kelvor {

namespace {

// 2^63: the first real past every int64_t.
constexpr double kPastInt64 = 9223372036854775808.0;

std::optional<int64_t> inRange(int64_t value, int64_t low, int64_t high)
{
    return value >= low && value <= high ? std::optional<int64_t>(value) : std::nullopt;
}

}

std::optional<int64_t> ServerInteger::read(const ax::Value& value, int64_t low, int64_t high)
{
    switch (value.getType()) {
    case ax::Value::Type::INTEGER:
    case ax::Value::Type::UNSIGNED:
    case ax::Value::Type::INT64:
        return inRange(value.asInt64(), low, high);
    case ax::Value::Type::UINT64:
        // Tested before the cast, which would turn larger values negative and could let them pass
        // a range that includes negatives.
        if (value.asUInt64() > uint64_t(std::numeric_limits<int64_t>::max()))
            return std::nullopt;
        return inRange(int64_t(value.asUInt64()), low, high);
    case ax::Value::Type::FLOAT:
    case ax::Value::Type::DOUBLE:
        return fromReal(value.asDouble(), low, high);
    default:
        return std::nullopt;
    }
}

std::optional<int64_t> ServerInteger::parse(std::string_view text, int64_t low, int64_t high)
{
    int64_t number = 0;
    const char* end = text.data() + text.size();
    const auto [last, error] = std::from_chars(text.data(), end, number);
    // Text left over ("12a"), empty text and numbers too large for int64_t all fail here.
    if (error != std::errc() || last != end)
        return std::nullopt;
    return inRange(number, low, high);
}

std::optional<int64_t> ServerInteger::fromReal(double value, int64_t low, int64_t high)
{
    // Truncates toward zero, so -0.5 counts as 0 and passes a lower bound of 0.
    const double whole = std::trunc(value);
    // Outside this span, and for NaN, the conversion to an integer would be undefined.
    if (!(whole >= -kPastInt64 && whole < kPastInt64))
        return std::nullopt;
    return inRange(int64_t(whole), low, high);
}

}
