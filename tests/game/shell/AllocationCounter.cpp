/*
 * Replaces the global operator new and delete with forms that keep a count of live heap bytes,
 * which the two guard classes read. Each allocation is checked against liveLimit, counted by its
 * usable size and then offered to peakBytes. There is one peak and one limit for the whole
 * program, so only one guard of each kind should live at a time.
 */
#include "AllocationCounter.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <limits>
#include <new>

namespace {

// Signed: blocks made before counting began may be returned through the counting delete.
std::atomic<int64_t> liveBytes{0};
std::atomic<int64_t> peakBytes{0};
std::atomic<int64_t> liveLimit{std::numeric_limits<int64_t>::max()};

void raisePeak(int64_t live)
{
    int64_t peak = peakBytes.load(std::memory_order_relaxed);
    // A failed exchange reloads peak, so the loop also ends when another thread has stored a
    // higher one.
    while (live > peak && !peakBytes.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
    }
}

}

namespace kelvor::test {

AllocationPeak::AllocationPeak() : baseline(liveBytes.load())
{
    peakBytes.store(baseline);
}

AllocationPeak::~AllocationPeak() = default;

uint64_t AllocationPeak::bytes() const
{
    int64_t peak = peakBytes.load();
    return peak > baseline ? uint64_t(peak - baseline) : 0;
}

AllocationLimit::AllocationLimit(uint64_t limit)
{
    // With 1000 bytes live and a limit of 500, liveLimit becomes 1500.
    liveLimit.store(liveBytes.load() + int64_t(limit));
}

AllocationLimit::~AllocationLimit()
{
    liveLimit.store(std::numeric_limits<int64_t>::max());
}

}

void* operator new(std::size_t size)
{
    if (liveBytes.load(std::memory_order_relaxed) + int64_t(size) > liveLimit.load(std::memory_order_relaxed))
        throw std::bad_alloc();
    // malloc(0) may return null, which would look like a failure here.
    void* memory = std::malloc(size ? size : 1);
    if (!memory)
        throw std::bad_alloc();
    // fetch_add returns the count from before the addition, so the size is added once more.
    raisePeak(liveBytes.fetch_add(int64_t(malloc_usable_size(memory)), std::memory_order_relaxed) +
        int64_t(malloc_usable_size(memory)));
    return memory;
}

void operator delete(void* memory) noexcept
{
    if (!memory)
        return;
    liveBytes.fetch_sub(int64_t(malloc_usable_size(memory)), std::memory_order_relaxed);
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept
{
    operator delete(memory);
}

// The nothrow forms pair with the replaced delete too (std::stable_sort's buffer comes from one).
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void operator delete(void* memory, const std::nothrow_t&) noexcept
{
    operator delete(memory);
}
