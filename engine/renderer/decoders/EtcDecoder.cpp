/*
 * Decodes ETC1 and ETC2 colour blocks, with or without an alpha block in front, into RGBA8 pixels,
 * and reads the PKM header. The entry point picks a loop by kind; the loop walks the 4x4 blocks
 * and gives each a target clipped to the image. The dispatcher then picks a block mode from the
 * diff bit and from which colour sum leaves its range. All modes write through one bounds-checked
 * store, so odd image sizes need no scratch buffer. Alpha travels beside the colour as 16
 * row-major values, constant for RGB8.
 */
#include "renderer/decoders/EtcDecoder.h"

#include <algorithm>
#include <cstring>

namespace ax {

namespace {

// Stored as +a, +b, -a, -b so that a texel's 2-bit index selects directly.
constexpr int32_t kIntensityModifiers[8][4]{
    {2, 8, -2, -8},     {5, 17, -5, -17},   {9, 29, -9, -29},     {13, 42, -13, -42},
    {18, 60, -18, -60}, {24, 80, -24, -80}, {33, 106, -33, -106}, {47, 183, -47, -183},
};

constexpr int32_t kDistances[8]{3, 6, 11, 16, 23, 32, 41, 64};

// The low nibble of the alpha block's second byte picks the row, a texel's 3-bit index the column.
// Columns 4 to 7 mirror 0 to 3 as -m - 1, so -15 pairs with 14.
constexpr int32_t kAlphaModifiers[16][8]{
    {-3, -6, -9, -15, 2, 5, 8, 14}, {-3, -7, -10, -13, 2, 6, 9, 12}, {-2, -5, -8, -13, 1, 4, 7, 12},
    {-2, -4, -6, -13, 1, 3, 5, 12}, {-3, -6, -8, -12, 2, 5, 7, 11}, {-3, -7, -9, -11, 2, 6, 8, 10},
    {-4, -7, -8, -11, 3, 6, 7, 10}, {-3, -5, -8, -11, 2, 4, 7, 10}, {-2, -6, -8, -10, 1, 5, 7, 9},
    {-2, -5, -8, -10, 1, 4, 7, 9},  {-2, -4, -8, -10, 1, 3, 7, 9},  {-2, -5, -7, -10, 1, 4, 6, 9},
    {-3, -4, -7, -10, 2, 3, 6, 9},  {-1, -2, -3, -10, 0, 1, 2, 9},  {-4, -6, -8, -9, 3, 5, 7, 8},
    {-3, -5, -7, -9, 2, 4, 6, 8},
};

constexpr uint8_t kOpaqueAlpha[16]{255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};

struct Rgb {
    int32_t r, g, b;
};

// Where one block's texels go: the destination of its top-left texel, clipped to the image.
struct EtcTarget {
    uint8_t* topLeft;
    uint32_t columns;
    uint32_t rows;
    size_t rowPitch;
};

int32_t clamp255(int32_t value)
{
    return std::clamp(value, 0, 255);
}

int32_t extend4(uint32_t c)
{
    return int32_t(c * 17);
}

// Fills the low bits with the top ones so that 31 gives 255, not 248; c must be 0 to 31.
int32_t extend5(uint32_t c)
{
    return int32_t((c << 3) | (c >> 2));
}

int32_t extend6(uint32_t c)
{
    return int32_t((c << 2) | (c >> 4));
}

int32_t extend7(uint32_t c)
{
    return int32_t((c << 1) | (c >> 6));
}

// Three-bit two's complement: bit 2 weighs -4, so 3 stays 3, 5 becomes 1 - 4 = -3 and 7 becomes
// -1.
int32_t signed3(uint32_t bits)
{
    return int32_t(bits & 3) - int32_t(bits & 4);
}

// The 2-bit index of texel (x, y): most significant bit from bytes 4-5, least from bytes 6-7, column-major.
uint32_t texelIndex(const uint8_t* block, uint32_t x, uint32_t y)
{
    const uint32_t bit = x * 4 + y;
    const uint32_t msbs = uint32_t(block[4]) << 8 | block[5];
    const uint32_t lsbs = uint32_t(block[6]) << 8 | block[7];
    return ((msbs >> bit) & 1) << 1 | ((lsbs >> bit) & 1);
}

void storeTexel(const EtcTarget& target, uint32_t x, uint32_t y, Rgb colour, uint8_t alpha)
{
    // The block decoders run over all 16 texels; this test keeps edge blocks from writing outside
    // the image.
    if (x >= target.columns || y >= target.rows)
        return;
    uint8_t* out = target.topLeft + y * target.rowPitch + x * 4;
    out[0] = uint8_t(colour.r), out[1] = uint8_t(colour.g), out[2] = uint8_t(colour.b), out[3] = alpha;
}

Rgb offset(Rgb colour, int32_t delta)
{
    return {clamp255(colour.r + delta), clamp255(colour.g + delta), clamp255(colour.b + delta)};
}

// Each half of the block has its own base colour and modifier table. In the differential branch
// the caller must have ruled out overflow, since extend5 expects 0 to 31.
void decode_etc_individual_differential(const uint8_t* block, const EtcTarget& target, const uint8_t alpha[16])
{
    Rgb base[2];
    if (block[3] & 2) {
        const uint32_t r = block[0] >> 3, g = block[1] >> 3, b = block[2] >> 3;
        base[0] = {extend5(r), extend5(g), extend5(b)};
        // The delta is added at five bits, before widening: r = 20 with low bits 6 gives 20 - 2 =
        // 18, which widens to 148.
        base[1] = {extend5(uint32_t(int32_t(r) + signed3(block[0]))), extend5(uint32_t(int32_t(g) + signed3(block[1]))),
                   extend5(uint32_t(int32_t(b) + signed3(block[2])))};
    } else {
        base[0] = {extend4(block[0] >> 4), extend4(block[1] >> 4), extend4(block[2] >> 4)};
        base[1] = {extend4(block[0] & 15u), extend4(block[1] & 15u), extend4(block[2] & 15u)};
    }
    const uint32_t tables[2]{uint32_t(block[3] >> 5), uint32_t((block[3] >> 2) & 7)};
    // When set, the halves are rows 0-1 and 2-3; when clear, columns 0-1 and 2-3.
    const bool flip = block[3] & 1;
    for (uint32_t y = 0; y < 4; ++y) {
        for (uint32_t x = 0; x < 4; ++x) {
            const uint32_t half = flip ? (y >= 2) : (x >= 2);
            const int32_t delta = kIntensityModifiers[tables[half]][texelIndex(block, x, y)];
            storeTexel(target, x, y, offset(base[half], delta), alpha[y * 4 + x]);
        }
    }
}

void paintTexels(const uint8_t* block, const EtcTarget& target, const Rgb paint[4], const uint8_t alpha[16])
{
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            storeTexel(target, x, y, paint[texelIndex(block, x, y)], alpha[y * 4 + x]);
}

void decode_etc_t_block(const uint8_t* block, const EtcTarget& target, const uint8_t alpha[16])
{
    // Red takes bits 4-3 and 1-0 of its byte; the bits left out are the ones that force the red
    // sum out of range.
    const Rgb first{extend4(((block[0] >> 1) & 12u) | (block[0] & 3u)), extend4(block[1] >> 4), extend4(block[1] & 15u)};
    const Rgb second{extend4(block[2] >> 4), extend4(block[2] & 15u), extend4(block[3] >> 4)};
    const int32_t distance = kDistances[((block[3] >> 1) & 6u) | (block[3] & 1u)];
    const Rgb paint[4]{first, offset(second, distance), second, offset(second, -distance)};
    paintTexels(block, target, paint, alpha);
}

void decode_etc_h_block(const uint8_t* block, const EtcTarget& target, const uint8_t alpha[16])
{
    const Rgb first{extend4((block[0] >> 3) & 15u), extend4(((block[0] & 7u) << 1) | ((block[1] >> 4) & 1u)),
                    extend4((block[1] & 8u) | ((block[1] & 3u) << 1) | (block[2] >> 7))};
    const Rgb second{extend4((block[2] >> 3) & 15u), extend4(((block[2] & 7u) << 1) | (block[3] >> 7)),
                     extend4((block[3] >> 3) & 15u)};
    const auto packed = [](Rgb c) { return c.r << 16 | c.g << 8 | c.b; };
    // The block stores only two of the three distance bits; the third comes from the order of the
    // two colours, with equal ones counting as 1. Swapping the colours therefore changes the
    // distance.
    const uint32_t index = (block[3] & 4u) | ((block[3] & 1u) << 1) | (packed(first) >= packed(second) ? 1u : 0u);
    const int32_t distance = kDistances[index];
    const Rgb paint[4]{offset(first, distance), offset(first, -distance), offset(second, distance),
                       offset(second, -distance)};
    paintTexels(block, target, paint, alpha);
}

void decode_etc_planar_block(const uint8_t* block, const EtcTarget& target, const uint8_t alpha[16])
{
    // Three colours at 6, 7 and 6 bits take up the space of the texel indices, so this mode has
    // none. The bits skipped in bytes 0 to 3 steer the mode choice.
    const Rgb origin{extend6((block[0] >> 1) & 63u), extend7(((block[0] & 1u) << 6) | ((block[1] >> 1) & 63u)),
                     extend6(((block[1] & 1u) << 5) | (((block[2] >> 3) & 3u) << 3) | ((block[2] & 3u) << 1) | (block[3] >> 7))};
    const Rgb horizontal{extend6((((block[3] >> 2) & 31u) << 1) | (block[3] & 1u)), extend7(block[4] >> 1),
                         extend6(((block[4] & 1u) << 5) | (block[5] >> 3))};
    const Rgb vertical{extend6(((block[5] & 7u) << 3) | (block[6] >> 5)), extend7(((block[6] & 31u) << 2) | (block[7] >> 6)),
                       extend6(block[7] & 63u)};
    // h and v are the colours at x = 4 and y = 4, just outside the block. With o = 100, h = 140, v
    // = 100 and x = 3 the result is (120 + 400 + 2) >> 2 = 130; the 2 rounds to nearest. Sums can
    // leave 0 to 255, hence the clamp.
    const auto extrapolate = [](int32_t o, int32_t h, int32_t v, int32_t x, int32_t y) {
        return clamp255((x * (h - o) + y * (v - o) + 4 * o + 2) >> 2);
    };
    for (int32_t y = 0; y < 4; ++y) {
        for (int32_t x = 0; x < 4; ++x) {
            const Rgb colour{extrapolate(origin.r, horizontal.r, vertical.r, x, y),
                             extrapolate(origin.g, horizontal.g, vertical.g, x, y),
                             extrapolate(origin.b, horizontal.b, vertical.b, x, y)};
            storeTexel(target, uint32_t(x), uint32_t(y), colour, alpha[y * 4 + x]);
        }
    }
}

// Tests whether the five-bit base plus its signed delta leaves 0 to 31: 0xFB does, 31 + 3 = 34,
// while 0xFF does not, 31 - 1 = 30.
bool overflows(const uint8_t byte)
{
    const int32_t sum = int32_t(byte >> 3) + signed3(byte);
    return sum < 0 || sum > 31;
}

void decodeColourBlock(const uint8_t* block, const EtcTarget& target, const uint8_t alpha[16])
{
    // The order matters: a red overflow means T whatever green and blue do, then green means H,
    // which leaves blue alone for planar. Without the diff bit the bytes hold pairs of nibbles, so
    // their sums mean nothing and are ignored.
    if (!(block[3] & 2) || !(overflows(block[0]) || overflows(block[1]) || overflows(block[2])))
        decode_etc_individual_differential(block, target, alpha);
    else if (overflows(block[0]))
        decode_etc_t_block(block, target, alpha);
    else if (overflows(block[1]))
        decode_etc_h_block(block, target, alpha);
    else
        decode_etc_planar_block(block, target, alpha);
}

// Row-major alpha; the 48 index bits run most significant first, column by column.
void decodeAlphaBlock(const uint8_t* block, uint8_t alpha[16])
{
    // Base 100, multiplier 2, table 0 and index 7 give 100 + 2 * 14 = 128. A multiplier of 0
    // yields the base throughout.
    const int32_t base = block[0];
    const int32_t multiplier = block[1] >> 4;
    const int32_t* modifiers = kAlphaModifiers[block[1] & 15];
    uint64_t bits = 0;
    for (int i = 2; i < 8; ++i)
        bits = bits << 8 | block[i];
    for (int texel = 0; texel < 16; ++texel) {
        // Texel 0 sits in bits 47-45 and texel 15 in bits 2-0. The count runs down columns, so
        // texel 1 lands in alpha[4].
        const uint32_t index = uint32_t(bits >> (45 - 3 * texel)) & 7;
        const int column = texel / 4;
        const int row = texel % 4;
        alpha[row * 4 + column] = uint8_t(clamp255(base + multiplier * modifiers[index]));
    }
}

struct EtcImage {
    const uint8_t* source;
    size_t sourceRowPitch;
    uint8_t* destination;
    size_t destinationRowPitch;
    uint32_t width;
    uint32_t height;
};

EtcTarget targetOf(const EtcImage& image, uint32_t bx, uint32_t by)
{
    // The block must begin inside the image, or the unsigned subtractions wrap; the loops ensure
    // it. At width 10, block 2 gets min(4, 10 - 8) = 2 columns.
    return {image.destination + size_t(by) * 4 * image.destinationRowPitch + size_t(bx) * 16,
            std::min(4u, image.width - bx * 4), std::min(4u, image.height - by * 4), image.destinationRowPitch};
}

void decode_etc_rgb8(const EtcImage& image)
{
    for (uint32_t by = 0; by * 4 < image.height; ++by) {
        const uint8_t* row = image.source + size_t(by) * image.sourceRowPitch;
        for (uint32_t bx = 0; bx * 4 < image.width; ++bx)
            decodeColourBlock(row + size_t(bx) * 8, targetOf(image, bx, by), kOpaqueAlpha);
    }
}

void decode_etc_rgba8(const EtcImage& image)
{
    uint8_t alpha[16];
    for (uint32_t by = 0; by * 4 < image.height; ++by) {
        const uint8_t* row = image.source + size_t(by) * image.sourceRowPitch;
        for (uint32_t bx = 0; bx * 4 < image.width; ++bx) {
            const uint8_t* block = row + size_t(bx) * 16;
            // Overwrites all 16 values, so one array serves every block.
            decodeAlphaBlock(block, alpha);
            decodeColourBlock(block + 8, targetOf(image, bx, by), alpha);
        }
    }
}

uint16_t bigEndian16(const uint8_t* p)
{
    return uint16_t(p[0] << 8 | p[1]);
}

bool paddedSizesFit(const uint8_t* header)
{
    const auto fits = [](uint16_t padded, uint16_t actual) { return padded >= actual && padded - actual < 4; };
    return fits(bigEndian16(header + 8), pkm_width(header)) && fits(bigEndian16(header + 10), pkm_height(header));
}

}

int32_t decode_etc_image(int32_t kind, const uint8_t* source, uint8_t* destination, uint32_t width, uint32_t height)
{
    if (kind != kEtcRgb8 && kind != kEtcRgba8)
        return -1;
    const size_t blockBytes = kind == kEtcRgb8 ? 8 : 16;
    // A partial block at the right edge still takes a whole block in the source: width 10 in RGB8
    // gives 8 * 3 = 24 bytes per block row. Output rows are tightly packed.
    const EtcImage image{source, blockBytes * ((size_t(width) + 3) / 4), destination, size_t(width) * 4, width, height};
    if (kind == kEtcRgb8)
        decode_etc_rgb8(image);
    else
        decode_etc_rgba8(image);
    return 0;
}

bool pkm_is_etc1(const uint8_t* header)
{
    return std::memcmp(header, "PKM 10", 6) == 0 && pkm_format(header) == 0 && paddedSizesFit(header);
}

bool pkm_is_etc2(const uint8_t* header)
{
    // Formats 1 and 3 equal the EtcKind values; ETC1's format 0 matches no kind, and
    // decode_etc_image would refuse it.
    const uint16_t format = pkm_format(header);
    return std::memcmp(header, "PKM 20", 6) == 0 && (format == 1 || format == 3) && paddedSizesFit(header);
}

uint16_t pkm_width(const uint8_t* header)
{
    return bigEndian16(header + 12);
}

uint16_t pkm_height(const uint8_t* header)
{
    return bigEndian16(header + 14);
}

uint16_t pkm_format(const uint8_t* header)
{
    return bigEndian16(header + 6);
}

}
