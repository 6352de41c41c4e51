/*
 * Checks the conversion of loosely typed values, decimal text and reals to integers within a given
 * range. read, readAs, parse and fromReal give the number when it lies inside the bounds and an
 * empty optional otherwise. The range is tested on the full value, so a number that is too wide is
 * refused instead of being cut down to its low bits.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "base/ServerInteger.h"

namespace {

using kelvor::ServerInteger;
using ax::Value;

TEST(ServerInteger, ChecksTheWholeValueBeforeNarrowing)
{
    struct Case {
        Value value;
        int64_t low, high;
        std::optional<int64_t> expected;
    };
    const double nan = std::nan("");
    // 65690 cut to 16 bits would pass as 154, and -1 as 65535. The real 9223372036854775808.0 is
    // one above INT64_MAX, yet INT64_MAX rounds to that same double, so a simple "not greater"
    // test would let it through. Booleans, text and null are refused even where their content
    // would fit.
    const Case cases[] = {
        {Value(int32_t(-7)), -10, 10, -7},
        {Value(uint32_t(0xFFFFFFFF)), 0, INT32_MAX, std::nullopt},
        {Value(uint32_t(0xFFFFFFFF)), 0, UINT32_MAX, int64_t(0xFFFFFFFF)},
        // Above 32 bits a value is not its low bits.
        {Value((int64_t(1) << 32) + 5), INT32_MIN, INT32_MAX, std::nullopt},
        {Value(int64_t(-1)), 0, 65535, std::nullopt},
        {Value(int64_t(65690)), 0, 65535, std::nullopt},
        {Value(int64_t(65535)), 0, 65535, 65535},
        {Value(std::numeric_limits<uint64_t>::max()), 0, INT64_MAX, std::nullopt},
        {Value(uint64_t(INT64_MAX)), 0, INT64_MAX, INT64_MAX},
        {Value(INT64_MIN), INT64_MIN, 0, INT64_MIN},
        // Reals give their integer part when it is in range.
        {Value(12.9), 0, 100, 12},
        {Value(-0.5f), 0, 100, 0},
        {Value(4.6e18), INT32_MIN, INT32_MAX, std::nullopt},
        {Value(1e300), INT64_MIN, INT64_MAX, std::nullopt},
        {Value(9223372036854775808.0), INT64_MIN, INT64_MAX, std::nullopt},
        {Value(nan), INT64_MIN, INT64_MAX, std::nullopt},
        {Value(std::numeric_limits<double>::infinity()), INT64_MIN, INT64_MAX, std::nullopt},
        {Value(true), 0, 1, std::nullopt},
        {Value("5"), 0, 10, std::nullopt},
        {Value(), 0, 10, std::nullopt},
    };
    for (const Case& c : cases) {
        // Puts the value into the failure message, since the optionals alone do not tell which row
        // failed.
        SCOPED_TRACE(c.value.getDescription());
        EXPECT_EQ(ServerInteger::read(c.value, c.low, c.high), c.expected);
    }
}

TEST(ServerInteger, NarrowsToATypeOnlyWhatFitsIt)
{
    EXPECT_EQ(ServerInteger::readAs<uint16_t>(Value(65535)), uint16_t(65535));
    // 65539 is 65536 + 3 and 4294967301 is 2^32 + 5; narrowing before the check would turn them
    // into 3 and 5.
    EXPECT_EQ(ServerInteger::readAs<uint16_t>(Value(65539)), std::nullopt);
    EXPECT_EQ(ServerInteger::readAs<int32_t>(Value(uint64_t(4294967301))), std::nullopt);
    EXPECT_EQ(ServerInteger::readAs<int32_t>(Value(INT32_MIN)), INT32_MIN);
    EXPECT_EQ(ServerInteger::readAs<uint8_t>(Value(-1)), std::nullopt);
}

TEST(ServerInteger, ParsesOnlyWholeDecimalKeysInRange)
{
    struct Case {
        const char* text;
        std::optional<int64_t> expected;
    };
    // The text has to be a number from its first to its last character. A lenient parser would
    // read 3 from both "3x" and " 3", and the long row of digits must fail instead of wrapping.
    const Case cases[] = {
        {"3", 3}, {"65535", 65535}, {"65539", std::nullopt}, {"-1", std::nullopt}, {"3x", std::nullopt},
        {"", std::nullopt}, {" 3", std::nullopt}, {"99999999999999999999999", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ServerInteger::parse(c.text, 0, 65535), c.expected) << c.text;
}

TEST(ServerInteger, TakesARealOnlyWhenItsConversionIsDefined)
{
    // The range of int64_t ends near 9.22e18 on either side, so 9.3e18 is refused and -9.2e18 is
    // still taken. Not-a-number has no integer to give.
    EXPECT_EQ(ServerInteger::fromReal(8.6, 0, 100), 8);
    EXPECT_EQ(ServerInteger::fromReal(9.3e18, INT64_MIN, INT64_MAX), std::nullopt);
    EXPECT_EQ(ServerInteger::fromReal(-9.2e18, INT64_MIN, INT64_MAX), int64_t(-9.2e18));
    EXPECT_EQ(ServerInteger::fromReal(std::nan(""), INT64_MIN, INT64_MAX), std::nullopt);
}

}
