#pragma once

// The image decoder's tables from PVR pixel types to engine pixel formats. They are plain data made
// before any code runs; the PVR decoding itself lives with the image decoder.

#include <cstdint>
#include <map>
#include <string_view>

#include "renderer/PixelFormat.h"

namespace ax {

// Uncompressed PVR version 3 format: channel letters in bytes 0-3 (first channel lowest, 0 where
// absent) and the channels' bit counts in bytes 4-7 in the same order.
constexpr uint64_t pvrV3ChannelKey(std::string_view channels, uint8_t bits0, uint8_t bits1 = 0, uint8_t bits2 = 0,
                                   uint8_t bits3 = 0)
{
    const uint8_t bits[4]{bits0, bits1, bits2, bits3};
    uint64_t key = 0;
    for (size_t i = 0; i < channels.size() && i < 4; ++i) {
        key |= uint64_t(uint8_t(channels[i])) << (8 * i);
        key |= uint64_t(bits[i]) << (32 + 8 * i);
    }
    return key;
}

// Key: the low byte of the PVR version 2 flags word.
extern const std::map<uint32_t, backend::PixelFormat> PvrV2FormatTable;
// Key: the 64-bit pixel-format field of a PVR version 3 header; compressed formats are small numbers.
extern const std::map<uint64_t, backend::PixelFormat> PvrV3FormatTable;

}
