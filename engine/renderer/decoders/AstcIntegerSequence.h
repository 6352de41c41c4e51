#pragma once

// ASTC's bounded integer sequence encoding and the unquantisation of weights and colour values.

#include <cstdint>

namespace ax::astc {

// Quantisation levels by index: 2, 3, 4, 5, 6, 8, 10, 12, 16, 20, 24, 32, 40, 48, 64, 80, 96, 128,
// 160, 192, 256 steps.
constexpr int kQuantLevelCount = 21;
constexpr int kQuant6 = 4;
constexpr int kMaxWeightLevel = 11;

// count bits (at most 32) from bit position start of a 16-byte block, lowest first; bits beyond 128 read as 0.
inline uint32_t readBits(const uint8_t block[16], int start, int count)
{
    uint32_t value = 0;
    for (int i = 0; i < count; ++i) {
        const int position = start + i;
        if (position < 128)
            value |= uint32_t((block[position >> 3] >> (position & 7)) & 1) << i;
    }
    return value;
}

// Bits that count values take at a level.
int iseBitCount(int level, int count);

// Reads count values of a level from bit position start of a 16-byte block (bits beyond 128 read as 0).
void decode_astc_ise(int level, int count, const uint8_t block[16], int start, uint8_t* values);

// A quantised weight (level 0..11) as 0..64.
uint8_t unquantiseWeight(int level, uint8_t value);

// A quantised colour value as 0..255.
uint8_t unquantiseColour(int level, uint8_t value);

// The finest level at which count colour values fit in bits, or -1 when none does.
int colourQuantLevel(int count, int bits);

}
