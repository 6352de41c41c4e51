#pragma once

// Base of records that two threads hold in turn (the HTTP request and response): an atomic count that
// starts at 1. Unlike ax::Object such a record is never autoreleased; each holder releases its own reference.

#include <atomic>
#include <cstdint>

namespace ax {

class ConcurrentRefCountedBase {
public:
    ConcurrentRefCountedBase() = default;
    ConcurrentRefCountedBase(const ConcurrentRefCountedBase&) = delete;
    ConcurrentRefCountedBase& operator=(const ConcurrentRefCountedBase&) = delete;

    void retain() { referenceCount.fetch_add(1, std::memory_order_relaxed); }
    void release()
    {
        // Acquire-release, so the last holder sees every write the others made before letting go.
        if (referenceCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }
    uint32_t getReferenceCount() const { return referenceCount.load(std::memory_order_relaxed); }

protected:
    virtual ~ConcurrentRefCountedBase() = default;

private:
    std::atomic<uint32_t> referenceCount = 1;
};

}
