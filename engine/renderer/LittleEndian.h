#pragma once

// Little-endian loads for the texture formats, which store their words low byte first.

#include <cstdint>

namespace ax::littleendian {

inline uint16_t load16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

inline uint32_t load32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline uint64_t load64(const uint8_t* p)
{
    return uint64_t(load32(p)) | uint64_t(load32(p + 4)) << 32;
}

}
