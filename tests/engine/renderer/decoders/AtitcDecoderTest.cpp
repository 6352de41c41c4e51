/*
 * Decodes hand-built ATC blocks and compares one texel with values worked out beforehand, then
 * runs random blocks through many image sizes. Kind 1 has 8-byte colour blocks; kinds 3 and 5 put
 * 8 bytes of explicit or interpolated alpha in front of them.
 */
#include <gtest/gtest.h>

#include "../DecoderTestSupport.h"
#include "renderer/decoders/AtitcDecoder.h"

namespace {

std::vector<uint8_t> atcBlock(uint32_t word0, uint32_t word1, uint32_t index)
{
    std::vector<uint8_t> block;
    putLe16(block, word0);
    putLe16(block, word1);
    // Multiplying by 0x55555555 repeats the 2-bit index for all 16 texels; index 2 gives
    // 0xAAAAAAAA.
    putLe32(block, index * 0x55555555u);
    return block;
}

Rgba decodeFirstTexel(const std::vector<uint8_t>& block, int kind)
{
    std::vector<uint8_t> out(4 * 4 * 4);
    ax::decode_atc_image(block.data(), out.data(), 4, 4, kind);
    return pixelAt(out, 4, 0, 0);
}

}

TEST(AtitcDecoder, ColourBlocksDecodeRedGreenBlueAlpha)
{
    struct Case {
        const char* what;
        uint32_t word0, word1, index;
        Rgba expected;
    };
    // Full red or blue gives 31 * 8 = 248, while full green reaches 255. The thirds are
    // approximate: 162 and 81, where exact ones would be near 165 and 83. The wrapped case fits
    // colour 0 minus a quarter of colour 1 in one packed word: blue 0 - 62 gives 194, and borrows
    // take green from 193 to 192 and red from 194 to 193.
    const Case cases[]{
        {"colour 0 red lies in bits 10-14", 31u << 10, 0, 0, {248, 0, 0, 255}},
        {"colour 0 green takes bit 4 as its lowest bit", 0x3F0, 0, 0, {0, 255, 128, 255}},
        {"colour 1 is 5-6-5", 0, 0xFFFF, 3, {248, 255, 248, 255}},
        {"one third between the colours", 31u << 10, 0, 1, {162, 0, 0, 255}},
        {"two thirds between the colours", 31u << 10, 0, 2, {81, 0, 0, 255}},
        {"mode flag: index 0 is transparent black also without alpha", 0x8000 | 31u << 10, 0xFFFF, 0, {0, 0, 0, 0}},
        {"mode flag: index 2 is colour 0", 0x8000 | 31u << 10, 0, 2, {248, 0, 0, 255}},
        {"mode flag: index 3 is colour 1", 0x8000, 0xFFFF, 3, {248, 255, 248, 255}},
        {"mode flag: index 1 wraps in packed arithmetic", 0x8000, 0xFFFF, 1, {193, 192, 194, 255}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decodeFirstTexel(atcBlock(c.word0, c.word1, c.index), 1), c.expected) << c.what;
}

TEST(AtitcDecoder, AlphaKindsTakeAlphaFromTheAlphaBlock)
{
    std::vector<uint8_t> explicitAlpha;
    // The first texel's 4-bit alpha is 3, which widens to 3 * 17 = 51.
    putLe64(explicitAlpha, 0x3);
    auto colour = atcBlock(31u << 10, 0, 0);
    explicitAlpha.insert(explicitAlpha.end(), colour.begin(), colour.end());
    EXPECT_EQ(decodeFirstTexel(explicitAlpha, 3), (Rgba{248, 0, 0, 51}));

    std::vector<uint8_t> interpolated;
    // Endpoints 200 and 100 with index 2 for the first texel: (6 * 200 + 100) / 7 = 185.
    putLe64(interpolated, 200 | 100 << 8 | 2 << 16);
    interpolated.insert(interpolated.end(), colour.begin(), colour.end());
    EXPECT_EQ(decodeFirstTexel(interpolated, 5), (Rgba{248, 0, 0, 185}));
}

TEST(AtitcDecoder, RandomBlocksOfEverySizeWriteEveryPixelAndStayInsideTheirBuffers)
{
    for (int kind : {1, 3, 5}) {
        for (int width : {1, 2, 4, 5, 11}) {
            for (int height : {1, 2, 7, 8}) {
                const size_t blockBytes = kind == 1 ? 8 : 16;
                auto blocks = randomBytes(size_t((width + 3) / 4) * ((height + 3) / 4) * blockBytes, uint32_t(width + height * 17));
                // A pixel the decoder skipped would keep its fill and make the two results differ.
                std::vector<uint8_t> zeros(size_t(width) * height * 4, 0), ones(zeros.size(), 0xFF);
                ax::decode_atc_image(blocks.data(), zeros.data(), width, height, kind);
                ax::decode_atc_image(blocks.data(), ones.data(), width, height, kind);
                EXPECT_EQ(zeros, ones) << width << "x" << height << " kind " << kind;
            }
        }
    }
}
