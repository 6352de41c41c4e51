/*
 * Parses numbers from text, rounds up to powers of two, reads the platform's monotonic clock and
 * ends the process. Nothing here keeps state between calls. Both time getters take one clock
 * reading, split into seconds and microseconds, and recombine it in their own unit.
 */
#include "base/Utils.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/Log.h"
#include "platform/linux/LinuxPlatform.h"

namespace ax::utils {

namespace {

constexpr size_t kAtofBufferSize = 256;
constexpr size_t kAtofKeptAfterPoint = 8;

struct ClockReading {
    int32_t wholeSeconds;
    int32_t microseconds;
};

ClockReading readClock()
{
    const int64_t counter = platform::monotonicTicks();
    const int64_t frequency = platform::monotonicFrequency();
    const auto wholeSeconds = int32_t(counter / frequency);
    // With 2500 ticks at 1000 per second this leaves 500000 beside 2 whole seconds.
    const double micros = double(counter) * 1e6 / double(frequency) - double(wholeSeconds) * 1e6;
    return {wholeSeconds, int32_t(micros)};
}

}

// Works on a bounded copy, so text past 255 characters is ignored. Cutting at the point plus 8
// turns 1.23456789 into 1.2345678; an exponent behind the cut is lost too.
double atof(const char* text)
{
    if (!text)
        return 0.0;
    char buffer[kAtofBufferSize];
    const size_t length = strnlen(text, kAtofBufferSize - 1);
    memcpy(buffer, text, length);
    buffer[length] = '\0';
    if (char* point = strchr(buffer, '.')) {
        const size_t cut = size_t(point - buffer) + kAtofKeptAfterPoint;
        if (cut < kAtofBufferSize)
            buffer[cut] = '\0';
    }
    return std::strtod(buffer, nullptr);
}

std::vector<int> parseIntegers(std::string_view text)
{
    std::vector<int> values;
    if (text.empty())
        return values;
    // strtol needs a terminator, which a string_view does not promise.
    const std::string terminated(text);
    const char* position = terminated.c_str();
    for (;;) {
        char* end = nullptr;
        // strtol leaves errno alone on success, so a stale ERANGE would condemn a good number.
        errno = 0;
        const long parsed = std::strtol(position, &end, 10);
        if (end == position)
            return values;
        const bool outOfRange = errno == ERANGE || parsed > INT_MAX || parsed < INT_MIN;
        if (outOfRange) {
            errno = 0;
            logWarn("{}{} contains out of range integers\n", clipForLog(text));
        }
        values.push_back(int(parsed > INT_MAX ? INT_MAX : parsed < INT_MIN ? INT_MIN : parsed));
        position = end;
    }
}

int32_t nextPowerOfTwo(int32_t value)
{
    // Subtracting first keeps exact powers: 8 becomes 7, then 8 again, while 5 becomes 4, fills up
    // to 7 and gives 8.
    uint32_t x = uint32_t(value) - 1u;
    x |= x >> 1;
    x |= x >> 2;
    x |= x >> 4;
    x |= x >> 8;
    x |= x >> 16;
    return int32_t(x + 1u);
}

int64_t getTimeInMilliseconds()
{
    const ClockReading reading = readClock();
    return int64_t(reading.wholeSeconds) * 1000 + reading.microseconds / 1000;
}

double getTimeInSeconds()
{
    const ClockReading reading = readClock();
    return double(reading.wholeSeconds) + double(reading.microseconds) / 1e6;
}

void killCurrentProcess()
{
    platform::exitProcess(15);
}

}
