/*
 * Manages one malloc block with a used size and a capacity, where size never exceeds capacity.
 * Copies go through resize(), moves and assignments through swap(), and adoptBuffer() and
 * takeBuffer() pass the block itself across.
 */
#include "base/Data.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "base/Log.h"

namespace ax {

Data::Data(const Data& other)
{
    if (other.bytes && other.size > 0)
        copy(other.bytes, other.size);
}

Data::Data(Data&& other) noexcept
{
    swap(other);
}

Data::~Data()
{
    std::free(bytes);
}

Data& Data::operator=(const Data& other)
{
    // The copy is made first, so a failed allocation leaves this object unchanged.
    Data copied(other);
    swap(copied);
    return *this;
}

Data& Data::operator=(Data&& other) noexcept
{
    if (this != &other)
        swap(other);
    return *this;
}

int64_t Data::copy(const uint8_t* source, int64_t sourceSize)
{
    if (sourceSize <= 0 || source == bytes)
        return size;
    // The unsigned difference tests both ends at once: with the block at 1000 and capacity 100, a
    // source at 1040 gives 40 and lies inside, while one at 990 wraps to a huge number.
    const auto offset = uint64_t(reinterpret_cast<uintptr_t>(source) - reinterpret_cast<uintptr_t>(bytes));
    if (bytes && offset < capacity) {
        // Growing would move the block under the source, so the range must already lie within it.
        if (uint64_t(sourceSize) > capacity - offset) {
            logWarn("{}[Data] Copy source runs past the end of the buffer it lies in\n");
            return size;
        }
        std::memmove(bytes, source, size_t(sourceSize));
        size = sourceSize;
        return size;
    }
    size = 0;
    resize(sourceSize);
    std::memcpy(bytes, source, size_t(sourceSize));
    return size;
}

void Data::adoptBuffer(uint8_t* block, int64_t blockSize)
{
    // Adopting the block already held must not free it.
    if (block != bytes)
        std::free(bytes);
    bytes = block;
    size = (block && blockSize > 0) ? blockSize : 0;
    capacity = uint64_t(size);
}

uint8_t* Data::resize(int64_t n)
{
    if (n < 0)
        n = 0;
    if (capacity < uint64_t(n)) {
        // n is at least 1 here, and realloc of null acts as malloc. On failure the old block stays
        // valid, so bytes is replaced only after the check.
        auto* grown = static_cast<uint8_t*>(std::realloc(bytes, size_t(n)));
        if (!grown)
            throw std::bad_alloc();
        bytes = grown;
        capacity = uint64_t(n);
    }
    size = n;
    return bytes;
}

uint8_t* Data::takeBuffer(int64_t* outSize)
{
    if (outSize)
        *outSize = size;
    uint8_t* block = std::exchange(bytes, nullptr);
    size = 0;
    capacity = 0;
    return block;
}

void Data::swap(Data& other) noexcept
{
    std::swap(bytes, other.bytes);
    std::swap(size, other.size);
    std::swap(capacity, other.capacity);
}

}
