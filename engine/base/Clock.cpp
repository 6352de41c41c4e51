/*
 * Implements the default clock on the platform's monotonic counter.
 */
#include "base/Clock.h"

#include "platform/linux/LinuxPlatform.h"

namespace ax {

int64_t Clock::now() const
{
    return platform::monotonicTicks();
}

int64_t Clock::frequency() const
{
    return platform::monotonicFrequency();
}

void Clock::sleepMilliseconds(int32_t milliseconds) const
{
    // Multiplies in 64 bits before dividing, to keep precision: 16 ms become 16,000,000 ticks.
    platform::sleepTicks(int64_t(milliseconds) * platform::monotonicFrequency() / 1000);
}

const Clock& Clock::system()
{
    static const Clock clock;
    return clock;
}

}
