#pragma once

// Software decoding of ATC (ATITC) levels into 32-bit pixels, for GPUs without ATC.

#include <cstdint>

#include "renderer/decoders/BlockAlpha.h"

namespace ax {

// Decodes ceil(width/4) x ceil(height/4) blocks from source into width x height pixels of 4 bytes:
// red, green, blue, alpha. An unknown kind decodes nothing.
void decode_atc_image(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height, int32_t kind);

}
