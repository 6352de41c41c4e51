/*
 * Holds the two lookup maps from PVR pixel-format codes to engine formats, one for each header
 * version; a code can be absent, so a lookup has to handle a miss.
 */
#include "base/PvrFormatTables.h"

namespace ax {

using backend::PixelFormat;

// Codes 0x16 and 0x1B both give R8, so a format does not lead back to a single code; 0x14 has no
// entry.
const std::map<uint32_t, PixelFormat> PvrV2FormatTable{
    {0x10, PixelFormat::RGBA4},
    {0x11, PixelFormat::RGB5A1},
    {0x12, PixelFormat::RGBA8},
    {0x13, PixelFormat::R5G6B5},
    {0x15, PixelFormat::RGB8},
    {0x16, PixelFormat::R8},
    {0x17, PixelFormat::RG8},
    {0x18, PixelFormat::PVRTC2A},
    {0x19, PixelFormat::PVRTC4A},
    {0x1A, PixelFormat::BGRA8},
    {0x1B, PixelFormat::R8},
};

// Channel keys and small compressed codes can share one map because a channel key has its first
// bit count in byte 4 and so is at least 2^32. For "rgba" with 4 bits each, the letters 0x72,
// 0x67, 0x62, 0x61 and the counts give 0x0404040461626772.
const std::map<uint64_t, PixelFormat> PvrV3FormatTable{
    {pvrV3ChannelKey("bgra", 8, 8, 8, 8), PixelFormat::BGRA8},
    {pvrV3ChannelKey("rgba", 8, 8, 8, 8), PixelFormat::RGBA8},
    {pvrV3ChannelKey("rgba", 4, 4, 4, 4), PixelFormat::RGBA4},
    {pvrV3ChannelKey("rgba", 5, 5, 5, 1), PixelFormat::RGB5A1},
    {pvrV3ChannelKey("rgb", 5, 6, 5), PixelFormat::R5G6B5},
    {pvrV3ChannelKey("rgb", 8, 8, 8), PixelFormat::RGB8},
    {pvrV3ChannelKey("a", 8), PixelFormat::R8},
    {pvrV3ChannelKey("l", 8), PixelFormat::R8},
    {pvrV3ChannelKey("la", 8, 8), PixelFormat::RG8},
    {0, PixelFormat::PVRTC2},
    {1, PixelFormat::PVRTC2A},
    {2, PixelFormat::PVRTC4},
    {3, PixelFormat::PVRTC4A},
    {6, PixelFormat::ETC1},
    {22, PixelFormat::ETC2},
    {23, PixelFormat::ETC2A},
    {27, PixelFormat::ASTC4x4},
    {28, PixelFormat::ASTC5x4},
    {29, PixelFormat::ASTC5x5},
    {30, PixelFormat::ASTC6x5},
    {31, PixelFormat::ASTC6x6},
    {32, PixelFormat::ASTC8x5},
    {33, PixelFormat::ASTC8x6},
    {34, PixelFormat::ASTC8x8},
    {35, PixelFormat::ASTC10x5},
    {36, PixelFormat::ASTC10x6},
    {37, PixelFormat::ASTC10x8},
    {38, PixelFormat::ASTC10x10},
    {39, PixelFormat::ASTC12x10},
    {40, PixelFormat::ASTC12x12},
};

}
