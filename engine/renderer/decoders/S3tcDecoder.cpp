#include "renderer/decoders/S3tcDecoder.h"

#include <bit>
#include <cstring>

#include "renderer/LittleEndian.h"

namespace ax {

namespace {

struct Colour {
    unsigned r, g, b;
};

Colour expand565(uint32_t word)
{
    unsigned g6 = (word >> 5) & 63;
    // Red and blue keep zero low bits; only green is widened by repeating its top bits.
    return {((word >> 11) & 31) << 3, (g6 << 2) | (g6 >> 4), (word & 31) << 3};
}

// One third by 21/64, rounding down.
unsigned third(unsigned twice, unsigned once)
{
    return ((2 * twice + once) * 21) >> 6;
}

// Whole words, never byte by byte: a palette entry read back as a word right after four byte stores
// would stall on the store buffer for every texel.
uint32_t packTexel(unsigned r, unsigned g, unsigned b, unsigned a)
{
    if constexpr (std::endian::native == std::endian::little)
        return r | g << 8 | b << 16 | a << 24;
    else
        return r << 24 | g << 16 | b << 8 | a;
}

// Two texels as they lie in memory, the first at the lower address.
uint64_t packPair(uint64_t first, uint64_t second)
{
    if constexpr (std::endian::native == std::endian::little)
        return first | second << 32;
    else
        return first << 32 | second;
}

struct Palette {
    uint32_t entries[4];
};

Palette buildPalette(uint32_t word0, uint32_t word1, int32_t kind)
{
    const Colour c0 = expand565(word0);
    const Colour c1 = expand565(word1);
    const unsigned alphaBase = kind == kBlockAlphaNone ? 255 : 0;
    const uint32_t twoThirds = packTexel(third(c0.r, c1.r), third(c0.g, c1.g), third(c0.b, c1.b), alphaBase);
    const uint32_t oneThird = packTexel(third(c1.r, c0.r), third(c1.g, c0.g), third(c1.b, c0.b), alphaBase);
    const uint32_t half = packTexel((c0.r + c1.r) >> 1, (c0.g + c1.g) >> 1, (c0.b + c1.b) >> 1, 255);
    // Both forms are computed and one is masked in: on varied blocks a branch here mispredicts often.
    const uint32_t fourColours = 0u - uint32_t(word0 > word1 || kind != kBlockAlphaNone);
    return {{packTexel(c0.r, c0.g, c0.b, alphaBase), packTexel(c1.r, c1.g, c1.b, alphaBase),
             (twoThirds & fourColours) | (half & ~fourColours), oneThird & fourColours}};
}

// The kind is a template argument, so the colour-only kind carries no alpha work at all.
template <int32_t Kind>
void decode_s3tc_block(const uint8_t* block, uint8_t* out, size_t rowBytes)
{
    uint8_t alpha[16]{};
    if constexpr (Kind != kBlockAlphaNone) {
        blockalpha::decodeAlphaBlock(littleendian::load64(block), Kind, alpha);
        block += 8;
    }
    const Palette palette = buildPalette(littleendian::load16(block), littleendian::load16(block + 2), Kind);
    const uint32_t indices = littleendian::load32(block + 4);
    // The palette stays in two registers, entries 0-1 and 2-3: read back from memory, each texel's
    // entry would wait on the store that wrote it.
    const uint64_t lowPair = uint64_t(palette.entries[0]) | uint64_t(palette.entries[1]) << 32;
    const uint64_t highPair = uint64_t(palette.entries[2]) | uint64_t(palette.entries[3]) << 32;
    auto texel = [&](int i) {
        const uint32_t index = (indices >> (2 * i)) & 3;
        uint64_t value = ((index & 2) ? highPair : lowPair) >> ((index & 1) * 32) & 0xFFFFFFFFu;
        // The palette's alpha is zero wherever an alpha block adds its own.
        if constexpr (Kind != kBlockAlphaNone)
            value += packTexel(0, 0, 0, alpha[i]);
        return value;
    };
    for (int y = 0; y < 4; ++y, out += rowBytes) {
        // Two texels per store, built in registers.
        const int i = 4 * y;
        const uint64_t left = packPair(texel(i), texel(i + 1));
        const uint64_t right = packPair(texel(i + 2), texel(i + 3));
        std::memcpy(out, &left, 8);
        std::memcpy(out + 8, &right, 8);
    }
}

template <int32_t Kind>
void decodeImage(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height)
{
    blockalpha::decodeBlockImage(source, destination, width, height, Kind,
                                 [](const uint8_t* block, uint8_t* out, size_t rowBytes) {
                                     decode_s3tc_block<Kind>(block, out, rowBytes);
                                 });
}

}

void decode_s3tc_image(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height, int32_t kind)
{
    switch (kind) {
    case kBlockAlphaNone:
        return decodeImage<kBlockAlphaNone>(source, destination, width, height);
    case kBlockAlphaExplicit:
        return decodeImage<kBlockAlphaExplicit>(source, destination, width, height);
    case kBlockAlphaInterpolated:
        return decodeImage<kBlockAlphaInterpolated>(source, destination, width, height);
    default:
        return;
    }
}

}
