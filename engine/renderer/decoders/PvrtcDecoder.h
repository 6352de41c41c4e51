#pragma once

// Software decoding of PVRTC (2 and 4 bits per pixel) levels into RGBA8 pixels, for GPUs without PVRTC.

#include <cstdint>

namespace ax {

// Decodes one level of max(width / block width, 2) x max(height / 4, 2) twiddled 8-byte blocks into
// width x height pixels of red, green, blue, alpha. Width and height must be powers of two: other
// sizes are refused (logged, the destination is cleared, the result is 0). Otherwise the result is
// width * height / 2.
int32_t decode_pvrtc_image(const uint8_t* source, int32_t width, int32_t height, uint8_t* destination, bool twoBpp);

}
