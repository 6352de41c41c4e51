#pragma once

// What the S3TC and ATC decoders share: the alpha kinds, the 4x4 block walk over an image and the
// alpha of the 16-byte block kinds.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ax {

// Alpha kind of an S3TC or ATC block: BC1 / ATC RGB, BC2 / explicit alpha, BC3 / interpolated alpha.
enum BlockAlphaKind : int32_t {
    kBlockAlphaNone = 1,
    kBlockAlphaExplicit = 3,
    kBlockAlphaInterpolated = 5,
};

namespace blockalpha {

inline bool isKnownKind(int32_t kind)
{
    return kind == kBlockAlphaNone || kind == kBlockAlphaExplicit || kind == kBlockAlphaInterpolated;
}

// The 16 alpha values of a BC2/BC3-style alpha block, texel 4y + x.
inline void decodeAlphaBlock(uint64_t bits, int32_t kind, uint8_t alpha[16])
{
    if (kind == kBlockAlphaExplicit) {
        for (int i = 0; i < 16; ++i)
            alpha[i] = uint8_t(((bits >> (4 * i)) & 15) * 17);
        return;
    }
    unsigned a0 = unsigned(bits & 0xFF);
    unsigned a1 = unsigned((bits >> 8) & 0xFF);
    unsigned levels[8]{a0, a1};
    if (a0 > a1) {
        for (unsigned i = 1; i < 7; ++i)
            levels[i + 1] = ((7 - i) * a0 + i * a1) / 7;
    } else {
        for (unsigned i = 1; i < 5; ++i)
            levels[i + 1] = ((5 - i) * a0 + i * a1) / 5;
        levels[6] = 0;
        levels[7] = 255;
    }
    for (int i = 0; i < 16; ++i)
        alpha[i] = uint8_t(levels[(bits >> (16 + 3 * i)) & 7]);
}

// Walks the blocks of a width x height image in row-major order; decodeBlock(block, out, rowBytes)
// writes 16 RGBA pixels as four rows of four, rowBytes apart. Blocks wholly inside the image are
// decoded straight into it; the others go through a small buffer that the walk clips to the image.
template <typename DecodeBlock>
void decodeBlockImage(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height, int32_t kind,
                      DecodeBlock decodeBlock)
{
    if (width <= 0 || height <= 0 || !isKnownKind(kind))
        return;
    const size_t blockBytes = kind == kBlockAlphaNone ? 8 : 16;
    const int32_t blocksAcross = (width + 3) / 4;
    const int32_t blocksDown = (height + 3) / 4;
    const size_t rowBytes = size_t(width) * 4;
    uint8_t texels[16 * 4];
    for (int32_t by = 0; by < blocksDown; ++by) {
        for (int32_t bx = 0; bx < blocksAcross; ++bx, src += blockBytes) {
            uint8_t* corner = dst + size_t(by * 4) * rowBytes + size_t(bx * 4) * 4;
            if (bx * 4 + 4 <= width && by * 4 + 4 <= height) {
                decodeBlock(src, corner, rowBytes);
                continue;
            }
            decodeBlock(src, texels, size_t(16));
            for (int32_t y = 0; y < 4 && by * 4 + y < height; ++y) {
                for (int32_t x = 0; x < 4 && bx * 4 + x < width; ++x)
                    std::memcpy(corner + size_t(y) * rowBytes + size_t(x) * 4, texels + (4 * y + x) * 4, 4);
            }
        }
    }
}

}

}
