/*
 * Owns one shared file mapping and hands it on by move, leaving the source empty so that a single
 * object unmaps it. The destructor, a new map() and move assignment pass through reset(), which
 * writes the bytes back before unmapping.
 */
#include "platform/linux/MemoryMap.h"

#include <algorithm>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>

namespace ax::platform {

namespace {
size_t pageSize()
{
    static const size_t size = size_t(sysconf(_SC_PAGESIZE));
    return size;
}
}

MemoryMap::MemoryMap(MemoryMap&& other) noexcept
    : address(std::exchange(other.address, nullptr)), length(std::exchange(other.length, 0))
{
}

MemoryMap& MemoryMap::operator=(MemoryMap&& other) noexcept
{
    if (this != &other) {
        reset();
        address = std::exchange(other.address, nullptr);
        length = std::exchange(other.length, 0);
    }
    return *this;
}

MemoryMap::~MemoryMap()
{
    reset();
}

bool MemoryMap::map(int fd, size_t mappedLength)
{
    reset();
    if (mappedLength == 0)
        return false;
    void* mapped = mmap(nullptr, mappedLength, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mapped == MAP_FAILED)
        return false;
    address = static_cast<uint8_t*>(mapped);
    length = mappedLength;
    return true;
}

bool MemoryMap::flush(size_t offset, size_t flushLength)
{
    if (!address || offset >= length)
        return false;
    // msync needs a page-aligned start: with 4096-byte pages, offset 5000 and length 100 sync
    // bytes 4096 to 5100.
    const size_t start = offset - offset % pageSize();
    // Clamping against the remaining length keeps a huge flushLength from overflowing the sum.
    const size_t end = offset + std::min(flushLength, length - offset);
    return msync(address + start, end - start, MS_SYNC) == 0;
}

void MemoryMap::reset()
{
    if (!address)
        return;
    msync(address, length, MS_SYNC);
    munmap(address, length);
    address = nullptr;
    length = 0;
}

}
