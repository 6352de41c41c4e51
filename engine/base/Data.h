#pragma once

#include <cstdint>

namespace ax {

// An owned byte buffer on the C heap: file reads return it, decoders take it. The block is
// released with free(), so blocks handed in or out travel between malloc and free only.
// Blocks grow to exactly the requested length, never by a growth factor.
class Data {
public:
    Data() = default;
    Data(const Data& other);
    Data(Data&& other) noexcept;
    ~Data();

    Data& operator=(const Data& other);
    Data& operator=(Data&& other) noexcept;

    // Replaces the contents with a copy of the bytes; the source may lie inside this buffer.
    // Nothing changes when size <= 0 or bytes is this buffer's block. Returns the resulting size.
    int64_t copy(const uint8_t* source, int64_t sourceSize);
    // Takes a malloc'ed block as the contents without copying; a block held before is freed.
    void adoptBuffer(uint8_t* block, int64_t blockSize);
    // Sets the size, growing the block to exactly n bytes when it is smaller (new bytes are
    // uninitialised; shrinking keeps the block). A negative n counts as 0. Throws std::bad_alloc
    // when the heap refuses, leaving block and size as they were.
    uint8_t* resize(int64_t n);
    // Hands the block to the caller, who frees it with free(); this Data becomes empty.
    uint8_t* takeBuffer(int64_t* outSize = nullptr);

    // A Data holding a block but no bytes counts as null too.
    bool isNull() const { return size == 0; }
    uint8_t* getBytes() const { return bytes; }
    int64_t getSize() const { return size; }

private:
    void swap(Data& other) noexcept;

    uint8_t* bytes = nullptr;
    int64_t size = 0;
    uint64_t capacity = 0;
};

}
