#pragma once

// Small stateless helpers several subsystems share. All may run on any thread.

#include <cstdint>
#include <string_view>
#include <vector>

namespace ax::utils {

// Decimal parse that keeps at most seven characters after the first '.'; null gives 0.
double atof(const char* text);

// Whitespace-separated base-10 integers, up to the first text that is not one. Values outside
// 32 bits are clamped and reported once per value.
std::vector<int> parseIntegers(std::string_view text);

// 0 for 0 and for every input above 2^31 (the sum wraps).
int32_t nextPowerOfTwo(int32_t value);

// Monotonic clock with an arbitrary origin, never the time of day.
int64_t getTimeInMilliseconds();
double getTimeInSeconds();

// Ends the process at once with exit code 15; no destructors or exit handlers run.
[[noreturn]] void killCurrentProcess();

}
