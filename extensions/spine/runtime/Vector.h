/*
 * Keeps elements in one contiguous block that is obtained, moved and freed through SpineExtension.
 * Copying and growing both go through setCapacity, the one place that reallocates, so pointers
 * from buffer() and references from operator[] may dangle afterwards. Lowering the size or
 * clearing keeps the block for reuse, and indexing is not range checked.
 */
#pragma once

#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>

#include "spine/runtime/SpineExtension.h"

namespace spine {

// A growable array of plain values whose storage comes from the extension. Only trivially copyable
// element types are allowed, so storage can move with realloc.
template <typename T>
class Vector {
    static_assert(std::is_trivially_copyable_v<T>, "spine::Vector holds plain values only");

public:
    Vector() = default;
    Vector(const Vector& other) { *this = other; }
    Vector& operator=(const Vector& other)
    {
        if (this != &other) {
            // A source smaller than the current size leaves the capacity alone, and the existing
            // block is reused.
            setCapacity(other.count);
            count = other.count;
            // An empty source may have null items, which memcpy must not be given even for zero
            // bytes.
            if (count)
                std::memcpy(items, other.items, count * sizeof(T));
        }
        return *this;
    }
    ~Vector() { SpineExtension::getInstance().free(items); }

    size_t size() const { return count; }
    size_t getCapacity() const { return capacity; }
    bool empty() const { return count == 0; }
    T* buffer() { return items; }
    const T* buffer() const { return items; }
    T& operator[](size_t index) { return items[index]; }
    const T& operator[](size_t index) const { return items[index]; }

    // Storage for exactly this many elements (never below the size).
    void setCapacity(size_t newCapacity)
    {
        if (newCapacity < count || newCapacity == capacity)
            return;
        void* moved = SpineExtension::getInstance().realloc(items, newCapacity * sizeof(T));
        if (!moved)
            throw std::bad_alloc();
        // Assigned only after the null check, so a failed realloc throws with items, count and
        // capacity unchanged.
        items = static_cast<T*>(moved);
        capacity = newCapacity;
    }

    void ensureCapacity(size_t needed)
    {
        if (needed > capacity)
            setCapacity(needed);
    }

    // New elements take the given value.
    void setSize(size_t newSize, const T& value = T())
    {
        // From capacity 8, a size of 9 reserves 17 and a size of 40 reserves exactly 40.
        if (newSize > capacity)
            setCapacity(newSize > capacity * 2 ? newSize : capacity * 2 + 1);
        for (size_t i = count; i < newSize; ++i)
            items[i] = value;
        count = newSize;
    }

    void add(const T& value)
    {
        // Grown by add alone, the capacity runs 0, 8, 24, 56, which spreads the cost of moving
        // over many additions.
        if (count == capacity)
            setCapacity(capacity * 2 + 8);
        items[count++] = value;
    }

    void clear() { count = 0; }

private:
    T* items = nullptr;
    size_t count = 0;
    size_t capacity = 0;
};

}
