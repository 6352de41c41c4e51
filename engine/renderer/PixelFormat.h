#pragma once

// Every texel layout a texture or an image can hold. The value is the row of the descriptor table
// in PixelFormatUtils; 0 to 26 are block-compressed, 27 to 36 are plain pixels.

#include <cstdint>

namespace ax::backend {

enum class PixelFormat : uint32_t {
    PVRTC4 = 0,
    PVRTC4A = 1,
    PVRTC2 = 2,
    PVRTC2A = 3,
    ETC1 = 4,
    ETC2 = 5,
    ETC2A = 6,
    BC1 = 7,
    BC2 = 8,
    BC3 = 9,
    ATC = 10,
    ATCE = 11,
    ATCI = 12,
    ASTC4x4 = 13,
    ASTC5x4 = 14,
    ASTC5x5 = 15,
    ASTC6x5 = 16,
    ASTC6x6 = 17,
    ASTC8x5 = 18,
    ASTC8x6 = 19,
    ASTC8x8 = 20,
    ASTC10x5 = 21,
    ASTC10x6 = 22,
    ASTC10x8 = 23,
    ASTC10x10 = 24,
    ASTC12x10 = 25,
    ASTC12x12 = 26,
    RGBA8 = 27,
    BGRA8 = 28,
    RGB8 = 29,
    R5G6B5 = 30,
    RGBA4 = 31,
    RGB5A1 = 32,
    R8 = 33,
    RG8 = 34,
    RGBA32F = 35,
    D24S8 = 36,
    COUNT = 37,
    NONE = 65535,
};

// One row of the descriptor table. bitsPerPixel 0 means the code names no format.
struct PixelFormatDescriptor {
    uint8_t bitsPerPixel;
    uint8_t blockWidth;
    uint8_t blockHeight;
    uint8_t bytesPerBlock;
    uint8_t minBlocksX;
    uint8_t minBlocksY;
    uint8_t hasAlpha;
    uint8_t reserved;
    const char* name;
};

}
