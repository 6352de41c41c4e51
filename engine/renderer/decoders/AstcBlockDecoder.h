#pragma once

// Decoding of one 16-byte ASTC block in the LDR profile: physical block to symbolic block, symbolic
// block to texel colours, texel colours to RGBA8 pixels.

#include <cstdint>

#include "renderer/decoders/AstcBlockTables.h"

namespace ax {

enum class AstcBlockType : uint8_t {
    Error = 0,
    ConstantHalfFloat = 1,
    ConstantUnorm16 = 2,
    Ordinary = 3,
};

struct AstcSymbolicBlock {
    AstcBlockType blockType = AstcBlockType::Error;
    uint8_t partitionCount = 1;
    // 255 for a single-plane block.
    uint8_t plane2Component = 255;
    uint8_t colourQuantLevel = 0;
    uint16_t partitionSeed = 0;
    uint16_t blockMode = 0;
    uint8_t endpointModes[4]{};
    uint8_t colourValues[4][8]{};
    uint16_t constantColour[4]{};
    // 0..64; a dual-plane block keeps plane 1 in the first 32 and plane 2 in the last 32.
    uint8_t weights[64]{};
};

struct AstcDecodedBlock {
    float red[AstcBlockTables::kMaxTexels];
    float green[AstcBlockTables::kMaxTexels];
    float blue[AstcBlockTables::kMaxTexels];
    float alpha[AstcBlockTables::kMaxTexels];
    // Always clear in the LDR profile.
    bool rgbIsHdr[AstcBlockTables::kMaxTexels];
    bool alphaIsHdr[AstcBlockTables::kMaxTexels];
    uint32_t x, y, z;
};

enum class AstcProfile : uint8_t {
    Ldr = 0,
};

// The image that decoded blocks are stored into: width x height pixels of red, green, blue, alpha.
struct AstcOutputImage {
    uint8_t* pixels;
    uint32_t width;
    uint32_t height;
};

void decode_astc_physical_block(const AstcBlockTables& tables, const uint8_t block[16], AstcSymbolicBlock& symbolic);

void decode_astc_symbolic_block(AstcProfile profile, const AstcBlockTables& tables, uint32_t x, uint32_t y, uint32_t z,
                                const AstcSymbolicBlock& symbolic, AstcDecodedBlock& decoded);

// Stores the block at its position, clipped to the image; texels with a NaN red value come out
// magenta (the error colour).
void store_astc_block(const AstcOutputImage& image, const AstcDecodedBlock& decoded, const AstcBlockTables& tables);

}
