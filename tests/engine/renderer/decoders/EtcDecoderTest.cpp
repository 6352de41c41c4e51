/*
 * Checks the ETC1 and ETC2 decoder against hand-traced blocks and against Mesa's GLES decoding,
 * which must match exactly. Random blocks are sorted by mode with the same overflow rule the
 * format uses, both to keep ETC1 data valid and to prove that the ETC2 data reaches the T, H and
 * planar modes. Further tests cover an unknown kind, images that cut blocks at the edge, and the
 * PKM file header.
 */
#include <gtest/gtest.h>

#include <array>

#include "../DecoderTestSupport.h"
#include "../GlesReadback.h"
#include "renderer/decoders/EtcDecoder.h"

namespace {

constexpr uint32_t kGlEtc1Rgb8 = 0x8D64;
constexpr uint32_t kGlEtc2Rgb8 = 0x9274;
constexpr uint32_t kGlEtc2Rgba8Eac = 0x9278;

std::vector<uint8_t> decode(int kind, const std::vector<uint8_t>& blocks, uint32_t width, uint32_t height)
{
    std::vector<uint8_t> out(size_t(width) * height * 4, 0xCD);
    EXPECT_EQ(ax::decode_etc_image(kind, blocks.data(), out.data(), width, height), 0);
    return out;
}

bool overflows(uint8_t byte)
{
    // The top 5 bits are the base colour and the low 3 a signed delta from -4 to 3. For 0xF9 that
    // is 31 + 1 = 32, an overflow; for 0x0B it is 1 + 3 = 4, which is in range.
    const int sum = (byte >> 3) + ((byte & 3) - (byte & 4));
    return sum < 0 || sum > 31;
}

// Valid ETC1 never has a differential block whose second colour leaves 0..31.
std::vector<uint8_t> randomEtc1Blocks(size_t count, uint32_t seed)
{
    auto blocks = randomBytes(count * 8, seed);
    // Clearing bit 1 of byte 3 turns an overflowing block into an individual-mode one, where the
    // same colour bytes are read as pairs of 4-bit values and cannot overflow.
    for (size_t i = 0; i < blocks.size(); i += 8)
        if (overflows(blocks[i]) || overflows(blocks[i + 1]) || overflows(blocks[i + 2]))
            blocks[i + 3] &= uint8_t(~2);
    return blocks;
}

// How many blocks of RGB data use the individual/differential, T, H and planar modes.
std::array<int, 4> modeCounts(const std::vector<uint8_t>& data, size_t blockBytes)
{
    std::array<int, 4> counts{};
    // The colour data is the last 8 bytes of a block, so the scan starts at 0 for 8-byte blocks
    // and at 8 for those with alpha in front.
    for (size_t i = blockBytes - 8; i < data.size(); i += blockBytes) {
        const uint8_t* b = data.data() + i;
        const bool differential = b[3] & 2;
        // The order of the tests matters: red overflow means T whatever the others do, then green
        // means H, and blue alone means planar.
        ++counts[!differential || !(overflows(b[0]) || overflows(b[1]) || overflows(b[2])) ? 0 : overflows(b[0]) ? 1 : overflows(b[1]) ? 2 : 3];
    }
    return counts;
}

// Kept for the whole run: tearing Mesa down unloads its driver, whose leftovers then show as leaks.
GlesReadback& gles()
{
    static std::string error;
    static GlesReadback* readback = GlesReadback::create(error).release();
    if (!readback)
        ADD_FAILURE() << "GLES read-back unavailable: " << error;
    return *readback;
}

}

TEST(EtcDecoder, HandBuiltBlocksDecodeEachMode)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> block;
        size_t x, y;
        Rgba expected;
    };
    // In the first block 0xF0 holds red 15 and 0, and 0x80 holds green 8 and 0. Texel 0 is
    // therefore 255 + 2, clamped to 255, then 136 + 2 = 138 and 0 + 2 = 2. In the differential
    // case the second red is 1 + 3 = 4, widened from 5 bits to 33, plus 2 gives 35. In the T case
    // the red bits of 0xF9 join to 13, and 13 * 17 = 221.
    const Case cases[]{
        {"individual mode: 4-bit colours and modifier +2", {0xF0, 0x80, 0x0F, 0x00, 0, 0, 0, 0}, 0, 0, {255, 138, 2, 255}},
        {"individual mode: right half uses the second colour", {0xF0, 0x80, 0x0F, 0x00, 0, 0, 0, 0}, 3, 0, {2, 2, 255, 255}},
        {"flip bit splits top and bottom", {0xF0, 0x80, 0x0F, 0x01, 0, 0, 0, 0}, 0, 3, {2, 2, 255, 255}},
        {"index 3 subtracts the large modifier", {0x88, 0x88, 0x88, 0xE0, 0xFF, 0xFF, 0xFF, 0xFF}, 1, 1, {0, 0, 0, 255}},
        {"differential mode adds the signed delta", {0x0B, 0x00, 0x00, 0x02, 0, 0, 0, 0}, 2, 0, {35, 2, 2, 255}},
        {"red overflow selects T mode", {0xF9, 0x00, 0x00, 0x02, 0, 0, 0, 0}, 0, 0, {221, 0, 0, 255}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pixelAt(decode(ax::kEtcRgb8, c.block, 4, 4), 4, c.x, c.y), c.expected) << c.what;
}

TEST(EtcDecoder, EacAlphaWithMultiplierZeroIsTheBase)
{
    // The high half of 0x0B is the multiplier 0 and the low half picks a modifier table. Each
    // modifier is multiplied by 0, so the base 77 remains for all indices.
    std::vector<uint8_t> block{77, 0x0B, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF0, 0x80, 0x0F, 0x00, 0, 0, 0, 0};
    auto out = decode(ax::kEtcRgba8, block, 4, 4);
    for (size_t i = 0; i < 16; ++i)
        EXPECT_EQ(out[i * 4 + 3], 77);
}

TEST(EtcDecoder, UnknownKindFailsWithoutWriting)
{
    std::vector<uint8_t> block(16), out(64, 0xCD);
    // The buffers are large enough for a 4x4 image of either known kind, so -1 can come from the
    // kind alone.
    EXPECT_EQ(ax::decode_etc_image(2, block.data(), out.data(), 4, 4), -1);
    EXPECT_EQ(out, std::vector<uint8_t>(64, 0xCD));
}

TEST(EtcDecoder, PartialBlocksAreCutAtTheImageEdge)
{
    for (int kind : {ax::kEtcRgb8, ax::kEtcRgba8}) {
        for (uint32_t size : {1u, 2u, 5u, 6u, 7u}) {
            const size_t blocks = ((size + 3) / 4) * ((size + 3) / 4);
            auto data = randomBytes(blocks * (kind == ax::kEtcRgb8 ? 8 : 16), size);
            // Two different fills reveal pixels that were not written, and the exact buffer size
            // leaves no slack past the cut edge.
            std::vector<uint8_t> zeros(size_t(size) * size * 4, 0), ones(zeros.size(), 0xFF);
            ax::decode_etc_image(kind, data.data(), zeros.data(), size, size);
            ax::decode_etc_image(kind, data.data(), ones.data(), size, size);
            EXPECT_EQ(zeros, ones) << size << " kind " << kind;
        }
    }
}

TEST(EtcDecoder, PkmHeadersAreRecognisedByMagicFormatAndPadding)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> header;
        bool etc1, etc2;
    };
    // After the magic and version come five big-endian 16-bit values: format, padded width and
    // height, then actual width and height. Padding must be 0 to 3 pixels, so 8 for 6 passes, 12
    // for 8 is too much and 4 for 5 is too little.
    const Case cases[]{
        {"ETC1", {'P', 'K', 'M', ' ', '1', '0', 0, 0, 0, 8, 0, 4, 0, 6, 0, 3}, true, false},
        {"ETC2 RGBA", {'P', 'K', 'M', ' ', '2', '0', 0, 3, 0, 8, 0, 4, 0, 5, 0, 4}, false, true},
        {"ETC2 with format 2", {'P', 'K', 'M', ' ', '2', '0', 0, 2, 0, 8, 0, 4, 0, 5, 0, 4}, false, false},
        {"padding of 4 or more", {'P', 'K', 'M', ' ', '1', '0', 0, 0, 0, 12, 0, 4, 0, 8, 0, 4}, false, false},
        {"padded smaller than actual", {'P', 'K', 'M', ' ', '1', '0', 0, 0, 0, 4, 0, 4, 0, 5, 0, 4}, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ax::pkm_is_etc1(c.header.data()), c.etc1) << c.what;
        EXPECT_EQ(ax::pkm_is_etc2(c.header.data()), c.etc2) << c.what;
    }
    // The width bytes 1 and 2 give 256 + 2 = 258. The padded width of 260 differs from it, so
    // reading the wrong field would show.
    const std::vector<uint8_t> header{'P', 'K', 'M', ' ', '2', '0', 0, 3, 1, 4, 0, 8, 1, 2, 0, 7};
    EXPECT_EQ(ax::pkm_format(header.data()), 3);
    EXPECT_EQ(ax::pkm_width(header.data()), 258);
    EXPECT_EQ(ax::pkm_height(header.data()), 7);
}

TEST(EtcDecoder, RandomImagesMatchMesasDecoding)
{
    struct Case {
        const char* what;
        uint32_t glFormat;
        int kind;
        uint32_t width, height;
    };
    const Case cases[]{
        {"ETC1", kGlEtc1Rgb8, ax::kEtcRgb8, 64, 64},
        {"ETC2 RGB8", kGlEtc2Rgb8, ax::kEtcRgb8, 64, 64},
        {"ETC2 RGBA8", kGlEtc2Rgba8Eac, ax::kEtcRgba8, 64, 64},
        {"ETC2 RGB8 of 6x10", kGlEtc2Rgb8, ax::kEtcRgb8, 6, 10},
        {"ETC2 RGBA8 of 13x5", kGlEtc2Rgba8Eac, ax::kEtcRgba8, 13, 5},
    };
    for (const auto& c : cases) {
        const size_t blocks = size_t((c.width + 3) / 4) * ((c.height + 3) / 4);
        // ETC1 data needs the repaired blocks, because an overflow has no meaning there, while for
        // ETC2 it selects a mode.
        auto data = c.glFormat == kGlEtc1Rgb8 ? randomEtc1Blocks(blocks, c.width)
                                              : randomBytes(blocks * (c.kind == ax::kEtcRgb8 ? 8 : 16), c.glFormat + c.width);
        // The mode check applies to the 64x64 images with their 256 blocks; 6x10 and 13x5 have
        // just 6 and 8, too few to count on every mode.
        if (c.width == 64 && c.glFormat != kGlEtc1Rgb8) {
            const auto counts = modeCounts(data, c.kind == ax::kEtcRgb8 ? 8 : 16);
            EXPECT_TRUE(counts[1] > 0 && counts[2] > 0 && counts[3] > 0) << c.what << ": the random blocks miss a mode";
        }
        auto reference = gles().decode(c.glFormat, data, int(c.width), int(c.height));
        ASSERT_FALSE(reference.empty()) << c.what << ": Mesa refused the data";
        auto ours = decode(c.kind, data, c.width, c.height);
        for (size_t i = 0; i < ours.size(); i += 4) {
            const size_t pixel = i / 4;
            ASSERT_EQ(pixelAt(ours, c.width, pixel % c.width, pixel / c.width), pixelAt(reference, c.width, pixel % c.width, pixel / c.width))
                << c.what << " pixel " << pixel % c.width << "," << pixel / c.width;
        }
    }
}
