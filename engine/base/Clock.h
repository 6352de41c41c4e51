#pragma once

#include <cstdint>

namespace ax {

// The monotonic clock that paces frames. Tests install their own to control time.
class Clock {
public:
    virtual ~Clock() = default;
    // Nanoseconds of a monotonic counter.
    virtual int64_t now() const;
    // Ticks of now() per second: 1e9.
    virtual int64_t frequency() const;
    virtual void sleepMilliseconds(int32_t milliseconds) const;

    static const Clock& system();
};

}
