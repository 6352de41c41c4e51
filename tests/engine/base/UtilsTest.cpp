/*
 * Checks the ax::utils helpers for parsing numbers, rounding to powers of two, reading clocks and
 * ending the process. Tables of inputs drive the parsing and rounding tests, and a failing row
 * prints its input. Where log output matters, a LogCapture is created before the first call, so
 * warnings are checked along with the returned numbers. The process exit runs in a child process,
 * as it would end the test run itself.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/Log.h"
#include "base/Utils.h"
#include "support/LogCapture.h"

namespace utils = ax::utils;

TEST(Utils, AtofKeepsSevenCharactersAfterThePoint)
{
    struct Case {
        const char* text;
        double expected;
    };
    // The limit counts characters, not digits, so an exponent can be lost: 1.5e3 has three
    // characters after the point and gives 1500, while 1.2345678e3 is cut to 1.2345678.
    const Case cases[] = {
        {"3.14159265", 3.1415926},
        {nullptr, 0.0},
        {"abc", 0.0},
        {"", 0.0},
        {"  -2.5", -2.5},
        {"1.5e3", 1500.0},
        {"1.2345678e3", 1.2345678},
        {"1.23456789e5", 1.2345678},
        {"12e2", 1200.0},
        {"7.", 7.0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(utils::atof(c.text), c.expected) << (c.text ? c.text : "null");
}

TEST(Utils, AtofReadsOnlyTheFirst255Characters)
{
    // The 300 characters spell 1e299, but the first 255 read as 1e254, so a longer read would
    // show.
    const std::string digits = "1" + std::string(299, '0');
    EXPECT_EQ(utils::atof(digits.c_str()), std::strtod(digits.substr(0, 255).c_str(), nullptr));

    // A point too close to the buffer's end is not cut at all.
    const std::string lateFraction = std::string(250, '1') + ".987654321";
    EXPECT_EQ(utils::atof(lateFraction.c_str()), std::strtod(lateFraction.substr(0, 255).c_str(), nullptr));
}

TEST(Utils, ParseIntegersReadsUpToTheFirstNonNumber)
{
    struct Case {
        const char* text;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"10 -3\n7", {10, -3, 7}},
        {"1,2", {1}},
        {"x1", {}},
        {"", {}},
        {"  +4\t5  ", {4, 5}},
        {"2147483647 -2147483648", {INT_MAX, INT_MIN}},
    };
    ax::test::LogCapture recorder;
    for (const auto& c : cases)
        EXPECT_EQ(utils::parseIntegers(c.text), c.expected) << c.text;
    EXPECT_TRUE(recorder.empty());
}

TEST(Utils, ParseIntegersClampsOutOfRangeValuesAndWarnsOncePerValue)
{
    ax::test::LogCapture recorder;
    EXPECT_EQ(utils::parseIntegers("99999999999 1"), (std::vector<int>{INT_MAX, 1}));
    EXPECT_EQ(utils::parseIntegers("-99999999999"), (std::vector<int>{INT_MIN}));
    ASSERT_EQ(recorder.texts().size(), 2u);
    EXPECT_EQ(recorder.texts()[0], "99999999999 1 contains out of range integers\n");
    EXPECT_EQ(errno, 0);
}

TEST(Utils, ParseIntegersLogsTheInputAsTextNotAsAFormat)
{
    ax::test::LogCapture recorder;
    const std::string longTail(1000, 'z');
    // Braces would be replacement fields if the input served as a format string. Parsing stops at
    // them, and the bound of 400 below shows that a long input is shortened in the message.
    EXPECT_EQ(utils::parseIntegers("99999999999 {} {:>9999}" + longTail), (std::vector<int>{INT_MAX}));
    ASSERT_EQ(recorder.texts().size(), 1u);
    EXPECT_THAT(recorder.texts()[0], testing::StartsWith("99999999999 {} {:>9999}z"));
    EXPECT_THAT(recorder.texts()[0], testing::EndsWith(" contains out of range integers\n"));
    EXPECT_LT(recorder.texts()[0].size(), 400u);
}

TEST(Utils, NextPowerOfTwoRoundsUpAndWrapsAboveTwoToThe31)
{
    struct Case {
        int32_t value;
        int32_t expected;
    };
    // Rounding works on the unsigned 32-bit pattern: 2^30 + 1 gives 2^31, which reads back as
    // INT32_MIN, and a pattern above 2^31, such as -1 (0xFFFFFFFF), wraps to 0.
    const Case cases[] = {
        {1, 1}, {2, 2}, {3, 4}, {5, 8}, {8, 8}, {1024, 1024}, {1025, 2048}, {0, 0},
        {1 << 30, 1 << 30}, {(1 << 30) + 1, INT32_MIN}, {INT32_MIN + 1, 0}, {-1, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(utils::nextPowerOfTwo(c.value), c.expected) << c.value;
}

TEST(Utils, ClocksAreMonotonicAndAgree)
{
    const double secondsBefore = utils::getTimeInSeconds();
    const int64_t millis = utils::getTimeInMilliseconds();
    const double secondsAfter = utils::getTimeInSeconds();
    EXPECT_LE(secondsBefore, secondsAfter);
    // millis was read between the two second readings; one millisecond of slack on either side
    // absorbs rounding.
    EXPECT_GE(double(millis), std::floor(secondsBefore * 1000.0) - 1.0);
    EXPECT_LE(double(millis), secondsAfter * 1000.0 + 1.0);
    int64_t previous = utils::getTimeInMilliseconds();
    for (int i = 0; i < 1000; ++i) {
        const int64_t now = utils::getTimeInMilliseconds();
        ASSERT_GE(now, previous);
        previous = now;
    }
}

TEST(UtilsDeathTest, KillCurrentProcessExitsWith15WithoutExitHandlers)
{
    // The handler is registered in the child, and its text on stderr would give away a normal
    // exit.
    EXPECT_EXIT(
        {
            std::atexit([] { std::fputs("exit handler ran", stderr); });
            utils::killCurrentProcess();
        },
        testing::ExitedWithCode(15), testing::Not(testing::HasSubstr("exit handler ran")));
}
