#include "renderer/decoders/AtitcDecoder.h"

#include <initializer_list>

#include "renderer/LittleEndian.h"

namespace ax {

namespace {

// Palette pixels are packed as low field | green << 8 | high field << 16 | alpha << 24, where the low
// field is the colour words' bits 0-4 (blue); texels come out red first.
uint32_t widenGreen(uint32_t g6)
{
    return (g6 << 2) | (g6 >> 4);
}

// Word 0 is 5-5-5 with the mode flag on top; its 6-bit green borrows bit 4 as its lowest bit.
uint32_t expandWord0(uint32_t word)
{
    return (word & 31) << 3 | widenGreen((word >> 4) & 63) << 8 | ((word >> 10) & 31) << 19;
}

uint32_t expandWord1(uint32_t word)
{
    return (word & 31) << 3 | widenGreen((word >> 5) & 63) << 8 | ((word >> 11) & 31) << 19;
}

uint32_t channel(uint32_t pixel, int shift)
{
    return (pixel >> shift) & 0xFF;
}

// One third by 21/64 per channel, rounding down.
uint32_t third(uint32_t twice, uint32_t once)
{
    uint32_t out = 0;
    for (int shift : {0, 8, 16})
        out |= (((2 * channel(twice, shift) + channel(once, shift)) * 21) >> 6) << shift;
    return out;
}

void buildPalette(uint32_t word0, uint32_t word1, int32_t kind, uint32_t palette[4])
{
    const uint32_t c0 = expandWord0(word0);
    const uint32_t c1 = expandWord1(word1);
    const uint32_t alphaBase = kind == kBlockAlphaNone ? 0xFF000000u : 0;
    if (!(word0 & 0x8000)) {
        palette[0] = c0 | alphaBase;
        palette[1] = third(c0, c1) | alphaBase;
        palette[2] = third(c1, c0) | alphaBase;
        palette[3] = c1 | alphaBase;
        return;
    }
    // The packed difference may wrap; that is the format's arithmetic, not clamped.
    const uint32_t redBlue = ((c0 & 0xFF00FFu) - ((c1 & 0xFF00FFu) >> 2)) & 0xFF00FFu;
    const uint32_t green = ((c0 & 0xFF00u) - ((c1 & 0xFF00u) >> 2)) & 0xFF00u;
    palette[0] = 0;
    palette[1] = (redBlue | green) + alphaBase;
    palette[2] = c0 | alphaBase;
    palette[3] = c1 | alphaBase;
}

void decode_atc_block(const uint8_t* block, int32_t kind, uint8_t* out, size_t rowBytes)
{
    uint8_t alpha[16]{};
    if (kind != kBlockAlphaNone) {
        blockalpha::decodeAlphaBlock(littleendian::load64(block), kind, alpha);
        block += 8;
    }
    uint32_t palette[4];
    buildPalette(littleendian::load16(block), littleendian::load16(block + 2), kind, palette);
    const uint32_t indices = littleendian::load32(block + 4);
    for (int i = 0; i < 16; ++i) {
        const uint32_t entry = palette[(indices >> (2 * i)) & 3];
        uint8_t* texel = out + size_t(i / 4) * rowBytes + size_t(i % 4) * 4;
        texel[0] = uint8_t(entry >> 16), texel[1] = uint8_t(entry >> 8), texel[2] = uint8_t(entry);
        texel[3] = uint8_t((entry >> 24) + alpha[i]);
    }
}

}

void decode_atc_image(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height, int32_t kind)
{
    blockalpha::decodeBlockImage(source, destination, width, height, kind,
                                 [kind](const uint8_t* block, uint8_t* out, size_t rowBytes) {
                                     decode_atc_block(block, kind, out, rowBytes);
                                 });
}

}
