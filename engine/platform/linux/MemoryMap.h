#pragma once

// A shared read-write mapping of the start of a file. The bytes reach the file when the mapping is
// flushed or dropped.

#include <cstddef>
#include <cstdint>

namespace ax::platform {

class MemoryMap {
public:
    MemoryMap() = default;
    MemoryMap(const MemoryMap&) = delete;
    MemoryMap& operator=(const MemoryMap&) = delete;
    MemoryMap(MemoryMap&& other) noexcept;
    MemoryMap& operator=(MemoryMap&& other) noexcept;
    ~MemoryMap();

    // The file must already be at least length bytes long (reserve it first), or a write past its
    // end raises SIGBUS.
    bool map(int fd, size_t length);
    // Writes the given range back synchronously; the range is widened to whole pages.
    bool flush(size_t offset, size_t length);
    // Writes everything back and unmaps.
    void reset();

    bool empty() const { return address == nullptr; }
    uint8_t* data() const { return address; }
    size_t size() const { return length; }

private:
    uint8_t* address = nullptr;
    size_t length = 0;
};

}
