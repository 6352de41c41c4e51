#pragma once

#include <cstdint>
#include <vector>

#include "base/Clock.h"

namespace ax::test {

// A clock that moves only when told to (and by autoStep on every read, so spinning loops progress).
// Sleeping advances it by the time slept.
class FakeClock : public Clock {
public:
    int64_t now() const override
    {
        current += autoStep;
        return current;
    }
    int64_t frequency() const override { return 1'000'000'000; }
    void sleepMilliseconds(int32_t milliseconds) const override
    {
        sleeps.push_back(milliseconds);
        current += int64_t(milliseconds) * 1'000'000;
    }

    void advance(int64_t nanoseconds) { current += nanoseconds; }
    void set(int64_t nanoseconds) { current = nanoseconds; }

    int64_t autoStep = 0;
    mutable int64_t current = 1'000'000'000'000;
    mutable std::vector<int32_t> sleeps;
};

}
