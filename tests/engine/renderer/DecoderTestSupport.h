/*
 * Builds reproducible test input, with integers appended low byte first by splitting each width
 * into two halves, and picks single texels out of decoded images.
 */
#pragma once

// Small helpers shared by the decoder tests: deterministic random bytes and little-endian block building.

#include <cstdint>
#include <random>
#include <vector>

inline std::vector<uint8_t> randomBytes(size_t count, uint32_t seed)
{
    // mt19937 output is fixed by the standard, so a seed gives the same bytes on every platform.
    std::mt19937 generator(seed);
    std::vector<uint8_t> bytes(count);
    for (auto& byte : bytes)
        byte = uint8_t(generator());
    return bytes;
}

inline void putLe16(std::vector<uint8_t>& out, uint32_t value)
{
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

inline void putLe32(std::vector<uint8_t>& out, uint32_t value)
{
    putLe16(out, value & 0xFFFF);
    putLe16(out, value >> 16);
}

inline void putLe64(std::vector<uint8_t>& out, uint64_t value)
{
    putLe32(out, uint32_t(value));
    putLe32(out, uint32_t(value >> 32));
}

using Rgba = std::vector<uint8_t>;

inline Rgba pixelAt(const std::vector<uint8_t>& image, size_t width, size_t x, size_t y)
{
    // Assumes rows without padding: width 8, x 1, y 2 reads from byte 68.
    const uint8_t* p = image.data() + (y * width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}
