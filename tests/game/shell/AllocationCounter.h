#pragma once

// Live heap bytes of this test executable, counted by its own operator new and delete, so a test can
// measure the peak a single call reaches and make allocations beyond a limit fail.

#include <cstdint>

namespace kelvor::test {

// Measures the most bytes held at once, beyond those held when it was made, while it lives.
class AllocationPeak {
public:
    AllocationPeak();
    ~AllocationPeak();

    AllocationPeak(const AllocationPeak&) = delete;
    AllocationPeak& operator=(const AllocationPeak&) = delete;

    uint64_t bytes() const;

private:
    int64_t baseline;
};

// While it lives, operator new throws std::bad_alloc rather than hold more than limit bytes beyond
// those held when it was made.
class AllocationLimit {
public:
    explicit AllocationLimit(uint64_t limit);
    ~AllocationLimit();

    AllocationLimit(const AllocationLimit&) = delete;
    AllocationLimit& operator=(const AllocationLimit&) = delete;
};

}
