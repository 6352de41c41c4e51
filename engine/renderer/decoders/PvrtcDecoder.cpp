/*
 * Each block in turn serves as the top-left corner of a 2x2 neighbourhood, and the pixels between
 * the four block centres are rebuilt from it. The modulation bits and both colours of the four
 * blocks are first unpacked into one scratch structure, which is reused for the whole image. Every
 * pixel then interpolates its two colours between the centres and blends them by its own weight.
 * Neighbourhoods wrap at the right and bottom edges, so the border pixels on the left and top are
 * produced by the last column and row. The masks and the block order rely on power-of-two sizes,
 * which are checked before anything else.
 */
#include "renderer/decoders/PvrtcDecoder.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "base/Log.h"
#include "renderer/LittleEndian.h"

namespace ax {

namespace {

using littleendian::load32;

// Red, green and blue in 5 bits, alpha in 4.
struct PvrtcColour {
    int32_t r, g, b, a;
};

// Modulation and colours of a 2x2 block neighbourhood; area coordinates are (x, y) in pixels with
// the top-left block at (0, 0).
struct PvrtcNeighbourhood {
    // 4 bpp: the weight in eighths. 2 bpp: an index into kStoredWeights.
    int32_t value[8][16];
    // 2 bpp: 0 stored or direct, 1 average of four neighbours, 2 horizontal only, 3 vertical only.
    uint8_t mode[8][16];
    // Set where the pixel becomes fully transparent whatever alpha the blend would give.
    bool punchThrough[8][16];
    // Indexed [row][column], so [0][1] is the block to the right of the top-left one.
    PvrtcColour colourA[2][2];
    PvrtcColour colourB[2][2];
};

struct PvrtcLayout {
    bool twoBpp;
    uint32_t blockWidth;
    uint32_t blocksAcross;
    uint32_t blocksDown;
    // Number of low coordinate bits that are interleaved: log2 of the shorter side in blocks.
    uint32_t twiddleBits;
};

constexpr int32_t kStoredWeights[4]{0, 3, 5, 8};
// Code 2 blends like code 1, half and half; it differs only in clearing the alpha.
constexpr int32_t kPunchThroughWeights[4]{0, 4, 4, 8};

// Repeating the top bit at the bottom keeps both ends of the range exact: 15 becomes 30 | 1 = 31
// and 0 stays 0.
int32_t widen4To5(uint32_t c)
{
    return int32_t((c << 1) | (c >> 3));
}

int32_t widen3To5(uint32_t c)
{
    return int32_t((c << 2) | (c >> 1));
}

// Bit 15 set means opaque colour, clear means fewer colour bits and a 3-bit alpha. Bit 0 is the
// block's mode flag, so blue has one bit less than in colour B. The translucent alpha is doubled
// and ends at 14; only the opaque form reaches 15.
PvrtcColour unpackColourA(uint32_t word)
{
    if (word & 0x8000)
        return {int32_t((word >> 10) & 31), int32_t((word >> 5) & 31), widen4To5((word >> 1) & 15), 15};
    return {widen4To5((word >> 8) & 15), widen4To5((word >> 4) & 15), widen3To5((word >> 1) & 7),
            int32_t(((word >> 12) & 7) << 1)};
}

PvrtcColour unpackColourB(uint32_t word)
{
    if (word & 0x80000000u)
        return {int32_t((word >> 26) & 31), int32_t((word >> 21) & 31), int32_t((word >> 16) & 31), 15};
    return {widen4To5((word >> 24) & 15), widen4To5((word >> 20) & 15), widen4To5((word >> 16) & 15),
            int32_t(((word >> 28) & 7) << 1)};
}

// Puts bit i of a 16-bit value at bit 2i.
uint32_t spreadBits(uint32_t v)
{
    // Each step halves the size of the groups and opens gaps between them: 1011 ends as 1000101.
    v &= 0xFFFF;
    v = (v | v << 8) & 0x00FF00FFu;
    v = (v | v << 4) & 0x0F0F0F0Fu;
    v = (v | v << 2) & 0x33333333u;
    return (v | v << 1) & 0x55555555u;
}

// Block index in twiddled order: y bits go to the even positions, x bits to the odd ones, and what
// remains of the longer side goes on top. With 8x4 blocks twiddleBits is 2, and block (5, 2) gives
// 4 | 2 | 1 << 4 = 22. For square levels the remainder is zero.
uint32_t twiddle(const PvrtcLayout& layout, uint32_t x, uint32_t y)
{
    const uint32_t mask = (1u << layout.twiddleBits) - 1;
    const uint32_t longer = layout.blocksDown < layout.blocksAcross ? x : y;
    return spreadBits(y & mask) | spreadBits(x & mask) << 1 | (longer >> layout.twiddleBits) << (2 * layout.twiddleBits);
}

void unpackModulation4Bpp(uint32_t bits, bool punchThroughMode, int ox, int oy, PvrtcNeighbourhood& n)
{
    for (int j = 0; j < 4; ++j) {
        for (int i = 0; i < 4; ++i, bits >>= 2) {
            uint32_t v = bits & 3;
            n.value[oy + j][ox + i] = punchThroughMode ? kPunchThroughWeights[v] : kStoredWeights[v];
            n.mode[oy + j][ox + i] = 0;
            n.punchThrough[oy + j][ox + i] = punchThroughMode && v == 2;
        }
    }
}

void unpackModulation2BppDirect(uint32_t bits, int ox, int oy, PvrtcNeighbourhood& n)
{
    for (int j = 0; j < 4; ++j) {
        for (int i = 0; i < 8; ++i, bits >>= 1) {
            // Stored as indices 0 and 3, so that weightAt turns them into weights 0 and 8.
            n.value[oy + j][ox + i] = (bits & 1) ? 3 : 0;
            n.mode[oy + j][ox + i] = 0;
            n.punchThrough[oy + j][ox + i] = false;
        }
    }
}

// Values are stored for every other pixel; bit 0 chooses between averaging all four neighbours and
// one axis, which bit 20 (the centre pixel's low bit) then names.
void unpackModulation2BppInterpolated(uint32_t bits, int ox, int oy, PvrtcNeighbourhood& n)
{
    uint8_t mode = 1;
    if (bits & 1) {
        // The axis has to be read before bit 20 is overwritten on the next line.
        mode = (bits & (1u << 20)) ? 3 : 2;
        // Bit 20 carried the axis, so the centre pixel (4, 2) gets its high bit repeated there:
        // its value is 0 or 3.
        bits = (bits & ~(1u << 20)) | ((bits >> 1) & (1u << 20));
    }
    // The first pixel's low bit was the mode selector and is replaced by its high bit in the same
    // way.
    bits = (bits & ~1u) | ((bits >> 1) & 1u);
    for (int j = 0; j < 4; ++j) {
        for (int i = 0; i < 8; ++i) {
            n.mode[oy + j][ox + i] = mode;
            n.punchThrough[oy + j][ox + i] = false;
            // Sixteen of the 32 pixels are stored, in a checkerboard. The others keep stale values
            // from an earlier neighbourhood; weightAt does not read those, because it uses mode to
            // pick their stored neighbours instead.
            if (((i ^ j) & 1) == 0) {
                n.value[oy + j][ox + i] = int32_t(bits & 3);
                bits >>= 2;
            }
        }
    }
}

void unpack_pvrtc_modulation(const uint8_t* block, const PvrtcLayout& layout, int ox, int oy, PvrtcNeighbourhood& n)
{
    const uint32_t modulation = load32(block);
    // The modulation takes the first four bytes; the mode flag is the lowest bit of the colour
    // word after it.
    const bool modeFlag = load32(block + 4) & 1;
    if (!layout.twoBpp)
        unpackModulation4Bpp(modulation, modeFlag, ox, oy, n);
    else if (modeFlag)
        unpackModulation2BppInterpolated(modulation, ox, oy, n);
    else
        unpackModulation2BppDirect(modulation, ox, oy, n);
}

void unpackNeighbourhood(const uint8_t* const blocks[4], const PvrtcLayout& layout, PvrtcNeighbourhood& n)
{
    const int bw = int(layout.blockWidth);
    for (int k = 0; k < 4; ++k) {
        const int col = k & 1;
        const int row = k >> 1;
        unpack_pvrtc_modulation(blocks[k], layout, col * bw, row * 4, n);
        const uint32_t colours = load32(blocks[k] + 4);
        n.colourA[row][col] = unpackColourA(colours);
        n.colourB[row][col] = unpackColourB(colours);
    }
}

// Weight of colour B in eighths. In 2 bpp, a pixel that was not stored averages its neighbours,
// which may belong to the next block. Blocks start at even coordinates, so the checkerboard
// continues across them and those neighbours are stored. Callers stay within x 4 to 11 and y 2 to
// 5, which keeps the neighbours inside the arrays.
int32_t weightAt(const PvrtcNeighbourhood& n, const PvrtcLayout& layout, int x, int y)
{
    if (!layout.twoBpp)
        return n.value[y][x];
    auto stored = [&n](int sx, int sy) { return kStoredWeights[n.value[sy][sx]]; };
    if (n.mode[y][x] == 0 || ((x ^ y) & 1) == 0)
        return stored(x, y);
    // The added 2 rounds to nearest: neighbours 0, 3, 5 and 8 give 18 / 4 = 4.
    if (n.mode[y][x] == 1)
        return (stored(x, y - 1) + stored(x, y + 1) + stored(x - 1, y) + stored(x + 1, y) + 2) / 4;
    if (n.mode[y][x] == 2)
        return (stored(x - 1, y) + stored(x + 1, y) + 1) / 2;
    return (stored(x, y - 1) + stored(x, y + 1) + 1) / 2;
}

// Bilinear blend without division, so the result is scaled by bw * 4: 16 for 4 bpp and 32 for 2
// bpp. At u = v = 0 it is p alone.
int32_t interpolateChannel(int32_t p, int32_t q, int32_t r, int32_t s, int32_t u, int32_t v, int32_t bw)
{
    const int32_t top = p * bw + u * (q - p);
    const int32_t bottom = r * bw + u * (s - r);
    return top * 4 + v * (bottom - top);
}

PvrtcColour interpolate_pvrtc_colours(const PvrtcColour c[2][2], int32_t u, int32_t v, const PvrtcLayout& layout)
{
    const int32_t bw = int32_t(layout.blockWidth);
    auto channel = [&](int32_t PvrtcColour::*field) {
        return interpolateChannel(c[0][0].*field, c[0][1].*field, c[1][0].*field, c[1][1].*field, u, v, bw);
    };
    PvrtcColour out{channel(&PvrtcColour::r), channel(&PvrtcColour::g), channel(&PvrtcColour::b),
                    channel(&PvrtcColour::a)};
    // The shifts bring both scales to the same range: a colour of 31 gives 496 >> 1 or 992 >> 2,
    // both 248. An alpha of 15 gives 240 either way.
    const int colourShift = layout.twoBpp ? 2 : 1;
    const int alphaShift = layout.twoBpp ? 1 : 0;
    out.r >>= colourShift, out.g >>= colourShift, out.b >>= colourShift, out.a >>= alphaShift;
    // Repeats the top bits to fill 8 bits: 248 + 7 = 255 for colour, 240 + 15 = 255 for alpha.
    out.r += out.r >> 5, out.g += out.g >> 5, out.b += out.b >> 5, out.a += out.a >> 4;
    return out;
}

// Weight 0 returns a and weight 8 returns b; 255 and 0 at weight 3 give 1275 >> 3 = 159. Weights
// within 0 to 8 keep the result in a byte.
uint8_t modulate(int32_t a, int32_t b, int32_t weight)
{
    return uint8_t((a * 8 + (b - a) * weight) >> 3);
}

bool isPowerOfTwo(int32_t value)
{
    return value > 0 && std::has_single_bit(uint32_t(value));
}

PvrtcLayout layoutFor(int32_t width, int32_t height, bool twoBpp)
{
    PvrtcLayout layout{twoBpp, twoBpp ? 8u : 4u, 0, 0, 0};
    layout.blocksAcross = std::max(uint32_t(width) / layout.blockWidth, 2u);
    layout.blocksDown = std::max(uint32_t(height) / 4, 2u);
    // Both counts are powers of two here, so the trailing zeros of the smaller one are its log2.
    layout.twiddleBits = uint32_t(std::countr_zero(std::min(layout.blocksAcross, layout.blocksDown)));
    return layout;
}

// Decodes the pixels that lie between the centres of the four blocks from (xa, ya) on.
void decodeNeighbourhood(const uint8_t* source, const PvrtcLayout& layout, uint32_t xa, uint32_t ya, int32_t width,
                         int32_t height, uint8_t* destination, PvrtcNeighbourhood& n)
{
    // Wraps past the last block to the first; the mask works only for power-of-two counts.
    const uint32_t xb = (xa + 1) & (layout.blocksAcross - 1);
    const uint32_t yb = (ya + 1) & (layout.blocksDown - 1);
    const uint8_t* blocks[4]{source + size_t(twiddle(layout, xa, ya)) * 8, source + size_t(twiddle(layout, xb, ya)) * 8,
                             source + size_t(twiddle(layout, xa, yb)) * 8, source + size_t(twiddle(layout, xb, yb)) * 8};
    unpackNeighbourhood(blocks, layout, n);
    const int32_t bw = int32_t(layout.blockWidth);
    // Levels smaller than the 2x2 block minimum are decoded as if the blocks covered them in full.
    const uint32_t wrapX = layout.blocksAcross * layout.blockWidth - 1;
    const uint32_t wrapY = layout.blocksDown * 4 - 1;
    for (int32_t v = 0; v < 4; ++v) {
        const uint32_t y = (ya * 4 + 2 + uint32_t(v)) & wrapY;
        if (y >= uint32_t(height))
            continue;
        for (int32_t u = 0; u < bw; ++u) {
            // Starts at the block's centre. With two 4-pixel blocks across, xa = 1 covers x = 6,
            // 7, 0 and 1.
            const uint32_t x = (xa * layout.blockWidth + layout.blockWidth / 2 + uint32_t(u)) & wrapX;
            if (x >= uint32_t(width))
                continue;
            const PvrtcColour a = interpolate_pvrtc_colours(n.colourA, u, v, layout);
            const PvrtcColour b = interpolate_pvrtc_colours(n.colourB, u, v, layout);
            // The same pixel in neighbourhood coordinates, where the top-left block's centre is
            // (bw / 2, 2).
            const int ax = u + bw / 2;
            const int ay = v + 2;
            const int32_t weight = weightAt(n, layout, ax, ay);
            uint8_t* out = destination + (size_t(y) * size_t(width) + x) * 4;
            out[0] = modulate(a.r, b.r, weight);
            out[1] = modulate(a.g, b.g, weight);
            out[2] = modulate(a.b, b.b, weight);
            out[3] = n.punchThrough[ay][ax] ? 0 : modulate(a.a, b.a, weight);
        }
    }
}

}

int32_t decode_pvrtc_image(const uint8_t* source, int32_t width, int32_t height, uint8_t* destination, bool twoBpp)
{
    if (!isPowerOfTwo(width) || !isPowerOfTwo(height)) {
        logWarn("{}[PvrtcDecoder] Refused a {}x{} level: PVRTC sizes must be powers of two\n", width, height);
        // A negative side would turn into a huge size_t, so only positive sizes are cleared.
        if (width > 0 && height > 0)
            std::memset(destination, 0, size_t(width) * size_t(height) * 4);
        return 0;
    }
    const PvrtcLayout layout = layoutFor(width, height, twoBpp);
    // Each pixel lies between the centres of exactly one 2x2 neighbourhood, which is unpacked once.
    PvrtcNeighbourhood n{};
    for (uint32_t ya = 0; ya < layout.blocksDown; ++ya)
        for (uint32_t xa = 0; xa < layout.blocksAcross; ++xa)
            decodeNeighbourhood(source, layout, xa, ya, width, height, destination, n);
    // The product is taken in 64 bits: 65536x32768 overflows 32 bits before the halving but not
    // after it.
    return int32_t(int64_t(width) * height / 2);
}

}
