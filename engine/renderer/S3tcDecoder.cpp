/*
 * Decodes S3TC images into four bytes per texel. decode_s3tc_image leaves the walk over the blocks
 * to blockalpha::decodeBlockImage and gives it a callback for one 4x4 block. There the two colour
 * words become a palette of four entries, two index bits per texel pick one, and separately stored
 * alpha is added.
 */
#include "renderer/S3tcDecoder.h"

#include "renderer/LittleEndian.h"

namespace ax {

namespace {

struct Colour {
    unsigned r, g, b;
};

Colour expand565(uint32_t word)
{
    // Green has six bits, so 63 becomes 252 | 3 = 255, while a full red or blue of 31 stops at
    // 248.
    unsigned g6 = (word >> 5) & 63;
    // Red and blue keep zero low bits; only green is widened by repeating its top bits.
    return {((word >> 11) & 31) << 3, (g6 << 2) | (g6 >> 4), (word & 31) << 3};
}

// One third by 21/64, rounding down.
unsigned third(unsigned twice, unsigned once)
{
    // Two inputs of 255 give 765 * 21 >> 6 = 251, so the result fits a byte.
    return ((2 * twice + once) * 21) >> 6;
}

void setEntry(uint8_t* entry, unsigned r, unsigned g, unsigned b, unsigned a)
{
    entry[0] = uint8_t(r), entry[1] = uint8_t(g), entry[2] = uint8_t(b), entry[3] = uint8_t(a);
}

void buildPalette(uint32_t word0, uint32_t word1, int32_t kind, uint8_t palette[16])
{
    const Colour c0 = expand565(word0);
    const Colour c1 = expand565(word1);
    // The final alpha is palette alpha plus block alpha, so one of the two must be zero or the
    // byte would wrap.
    const unsigned alphaBase = kind == kBlockAlphaNone ? 255 : 0;
    setEntry(palette, c0.r, c0.g, c0.b, alphaBase);
    setEntry(palette + 4, c1.r, c1.g, c1.b, alphaBase);
    // Without an alpha block the order of the words picks the mode; equal words take the one with
    // a transparent entry.
    if (word0 > word1 || kind != kBlockAlphaNone) {
        setEntry(palette + 8, third(c0.r, c1.r), third(c0.g, c1.g), third(c0.b, c1.b), alphaBase);
        setEntry(palette + 12, third(c1.r, c0.r), third(c1.g, c0.g), third(c1.b, c0.b), alphaBase);
        return;
    }
    setEntry(palette + 8, (c0.r + c1.r) >> 1, (c0.g + c1.g) >> 1, (c0.b + c1.b) >> 1, 255);
    setEntry(palette + 12, 0, 0, 0, 0);
}

void decode_s3tc_block(const uint8_t* block, int32_t kind, uint8_t texels[64])
{
    uint8_t alpha[16]{};
    if (kind != kBlockAlphaNone) {
        blockalpha::decodeAlphaBlock(littleendian::load64(block), kind, alpha);
        block += 8;
    }
    uint8_t palette[16];
    buildPalette(littleendian::load16(block), littleendian::load16(block + 2), kind, palette);
    const uint32_t indices = littleendian::load32(block + 4);
    for (int i = 0; i < 16; ++i) {
        // Texel 5, for example, reads bits 10 and 11.
        const uint8_t* entry = palette + ((indices >> (2 * i)) & 3) * 4;
        uint8_t* texel = texels + i * 4;
        texel[0] = entry[0], texel[1] = entry[1], texel[2] = entry[2];
        texel[3] = uint8_t(entry[3] + alpha[i]);
    }
}

}

void decode_s3tc_image(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height, int32_t kind)
{
    blockalpha::decodeBlockImage(source, destination, width, height, kind,
                                 [kind](const uint8_t* block, uint8_t* texels) { decode_s3tc_block(block, kind, texels); });
}

}
