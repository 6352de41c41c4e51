#pragma once

// Software decoding of S3TC (BC1, BC2, BC3) levels into RGBA8 pixels, for GPUs without S3TC.

#include <cstdint>

#include "renderer/decoders/BlockAlpha.h"

namespace ax {

// Decodes ceil(width/4) x ceil(height/4) blocks from source into width x height pixels of 4 bytes:
// red (the colour words' bits 11-15), green, blue, alpha. An unknown kind decodes nothing.
void decode_s3tc_image(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height, int32_t kind);

}
