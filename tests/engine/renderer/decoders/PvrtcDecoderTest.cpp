/*
 * Checks the PVRTC decoder by packing small compressed images in memory and comparing the decoded
 * RGBA bytes with values worked out by hand. The helpers turn modulation and colour words into a
 * byte stream, and decode runs that through ax::decode_pvrtc_image into a prefilled buffer. Weight
 * tests use equal blocks, so that blending between blocks changes nothing; position tests keep the
 * modulation at 0 and give each block its own red, so that a pixel tells which blocks it came
 * from. The last test compares two runs over random data.
 */
#include <gtest/gtest.h>

#include "../DecoderTestSupport.h"
#include "renderer/decoders/PvrtcDecoder.h"
#include "support/LogCapture.h"

namespace {

constexpr uint32_t kOpaqueA = 0x8000;
constexpr uint32_t kOpaqueB = 0x80000000u;

// Opaque colour A from 5-bit red (blue 4 bits, green 5 bits) and opaque colour B from 5-bit channels.
uint32_t colourWord(uint32_t redA, uint32_t greyB, bool modeFlag = false)
{
    // Colour A gets only a red, in bits 10 to 14, so its green and blue stay 0, while B repeats
    // one grey in three channels. colourWord(0, 31) gives 0xFFFF8000: black A in the low half,
    // white B in the high half. Arguments above 31 would spill into the neighbouring fields.
    return kOpaqueA | redA << 10 | kOpaqueB | greyB << 26 | greyB << 21 | greyB << 16 | (modeFlag ? 1u : 0u);
}

std::vector<uint8_t> blocks(const std::vector<std::pair<uint32_t, uint32_t>>& modulationAndColour)
{
    std::vector<uint8_t> out;
    for (const auto& [modulation, colour] : modulationAndColour) {
        putLe32(out, modulation);
        putLe32(out, colour);
    }
    return out;
}

std::vector<uint8_t> sameBlocks(size_t count, uint32_t modulation, uint32_t colour)
{
    // Equal neighbours interpolate to the same two colours at every pixel, which leaves the
    // modulation as the only thing that varies.
    return blocks(std::vector<std::pair<uint32_t, uint32_t>>(count, {modulation, colour}));
}

std::vector<uint8_t> decode(const std::vector<uint8_t>& data, int width, int height, bool twoBpp)
{
    // The fill byte makes output that the decoder left alone differ from decoded black.
    std::vector<uint8_t> out(size_t(width) * height * 4, 0xCD);
    ax::decode_pvrtc_image(data.data(), width, height, out.data(), twoBpp);
    return out;
}

// A 5-bit colour channel interpolated from equal blocks, as a byte.
int expanded(int value5)
{
    // The top bits are repeated in the low ones: 12 gives 96 + 3 = 99, and 31 gives 248 + 7 = 255.
    return value5 * 8 + (value5 * 8 >> 5);
}

}

TEST(PvrtcDecoder, FourBppWeightsFollowTheModulationMode)
{
    struct Case {
        const char* what;
        uint32_t modulation;
        bool punchThrough;
        Rgba expected;
    };
    // With black as A and white as B, the expected byte is 255 times the weight, rounded down: 255
    // * 3 / 8 is 95 and 255 * 5 / 8 is 159.
    const Case cases[]{
        {"value 0 is colour A", 0x00000000, false, {0, 0, 0, 255}},
        {"value 1 weighs 3/8", 0x55555555, false, {95, 95, 95, 255}},
        {"value 2 weighs 5/8", 0xAAAAAAAA, false, {159, 159, 159, 255}},
        {"value 3 is colour B", 0xFFFFFFFF, false, {255, 255, 255, 255}},
        {"punch-through value 1 weighs 4/8", 0x55555555, true, {127, 127, 127, 255}},
        {"punch-through value 2 is halfway and transparent", 0xAAAAAAAA, true, {127, 127, 127, 0}},
    };
    for (const auto& c : cases) {
        auto out = decode(sameBlocks(4, c.modulation, colourWord(0, 31, c.punchThrough)), 8, 8, false);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                ASSERT_EQ(pixelAt(out, 8, x, y), c.expected) << c.what << " at " << x << "," << y;
    }
}

TEST(PvrtcDecoder, EightByEightPixelZeroBlendsAllFourBlocksThroughTheWrap)
{
    // Twiddled order of a 2x2 grid: (0,0), (0,1), (1,0), (1,1).
    auto data = blocks({{0, colourWord(0, 0)}, {0, colourWord(16, 0)}, {0, colourWord(8, 0)}, {0, colourWord(24, 0)}});
    auto out = decode(data, 8, 8, false);
    // The corner pixel is equally far from four block centres, three of them reached through the
    // wrap. The mean red is 48 / 4 = 12, so the byte is 99.
    EXPECT_EQ(pixelAt(out, 8, 0, 0)[0], expanded((0 + 8 + 16 + 24) / 4));
    EXPECT_EQ(pixelAt(out, 8, 2, 2)[0], expanded(0)) << "a block centre takes that block alone";
    EXPECT_EQ(pixelAt(out, 8, 6, 2)[0], expanded(8));
    EXPECT_EQ(pixelAt(out, 8, 2, 6)[0], expanded(16));
}

TEST(PvrtcDecoder, FourByFourLevelStillReadsTwoByTwoBlocksAndWeighsItsOwnBlockMost)
{
    auto data = blocks({{0, colourWord(0, 0)}, {0, colourWord(16, 0)}, {0, colourWord(8, 0)}, {0, colourWord(24, 0)}});
    ASSERT_EQ(data.size(), 32u);
    // For pixel (1,0) the rows blend to (0 + 16) / 2 = 8 in block column 0 and (8 + 24) / 2 = 16
    // in column 1. Then 8 * 3/4 + 16 * 1/4 = 10, which expands to 80 + 2 = 82.
    auto out = decode(data, 4, 4, false);
    // Column 1 lies in block column 0: 3/4 of it, 1/4 of block column 1; rows blend halfway.
    EXPECT_EQ(pixelAt(out, 4, 1, 0)[0], 82);
    EXPECT_EQ(pixelAt(out, 4, 2, 2)[0], expanded(0));
}

TEST(PvrtcDecoder, BlocksOfOblongGridsAreFoundInTwiddledOrder)
{
    struct Case {
        int width, height;
        std::vector<int> indexOfBlock;  // row-major over the block grid
    };
    // The lowest index bit comes from the block's y and the next from its x; what is left of the
    // longer side goes on top. Block (3,1) of the 4x2 grid has index 1 + 3 * 2 = 7, and block
    // (1,2) of the 2x4 grid has 2 + 4 = 6.
    const Case cases[]{
        {16, 8, {0, 2, 4, 6, 1, 3, 5, 7}},
        {8, 16, {0, 2, 1, 3, 4, 6, 5, 7}},
    };
    for (const auto& c : cases) {
        std::vector<std::pair<uint32_t, uint32_t>> list;
        // Red is the index plus 1, so that block 0 does not decode to black.
        for (uint32_t i = 0; i < 8; ++i)
            list.push_back({0, colourWord(i + 1, 0)});
        auto out = decode(blocks(list), c.width, c.height, false);
        const int across = c.width / 4;
        for (int b = 0; b < 8; ++b) {
            const int bx = b % across, by = b / across;
            EXPECT_EQ(pixelAt(out, size_t(c.width), size_t(bx * 4 + 2), size_t(by * 4 + 2))[0], expanded(c.indexOfBlock[size_t(b)] + 1))
                << c.width << "x" << c.height << " block " << bx << "," << by;
        }
    }
}

TEST(PvrtcDecoder, TwoBppModesChooseStoredOrAveragedWeights)
{
    struct Case {
        const char* what;
        uint32_t modulation;
        bool modeFlag;
        uint8_t expected;
    };
    // Interpolated blocks store value 3 in rows 0 and 2 and value 0 in rows 1 and 3.
    const Case cases[]{
        {"direct mode: set bit is colour B", 0xFFFFFFFF, false, 255},
        {"direct mode: clear bit is colour A", 0x00000000, false, 0},
        {"horizontal neighbours only", 0x00EF00FF, true, 255},
        {"vertical neighbours only", 0x00FF00FF, true, 0},
        {"all four neighbours", 0x00FF00FE, true, 127},
    };
    for (const auto& c : cases) {
        // Pixel (1,0) is an averaged one in interpolated blocks. Its left and right neighbours
        // store 3, those above and below store 0, so all four together give half of 255, rounded
        // down to 127. The last three words differ only in bit 20, horizontal or vertical, and bit
        // 0, two neighbours or four.
        auto out = decode(sameBlocks(4, c.modulation, colourWord(0, 31, c.modeFlag)), 16, 8, true);
        EXPECT_EQ(pixelAt(out, 16, 1, 0)[0], c.expected) << c.what;
        EXPECT_EQ(pixelAt(out, 16, 0, 0)[0], c.modulation & 2 ? 255 : 0) << c.what << ": a stored pixel";
        EXPECT_EQ(pixelAt(out, 16, 1, 0)[3], 255) << c.what;
    }
}

TEST(PvrtcDecoder, SizesThatAreNotPowersOfTwoAreRefused)
{
    ax::test::LogCapture log;
    std::vector<uint8_t> data(1024);
    std::vector<uint8_t> out(12 * 8 * 4, 0xCD);
    EXPECT_EQ(ax::decode_pvrtc_image(data.data(), 12, 8, out.data(), false), 0);
    // A refused size still clears the output: no fill byte may remain.
    EXPECT_EQ(out, std::vector<uint8_t>(out.size(), 0));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].text.find("[PvrtcDecoder]"), std::string::npos);
}

TEST(PvrtcDecoder, RandomLevelsOfEverySizeReadOnlyTheirBlocks)
{
    for (bool twoBpp : {false, true}) {
        for (int width : {1, 2, 4, 8, 16, 32}) {
            for (int height : {1, 4, 8, 64}) {
                // Even a 1x1 level takes 2x2 blocks, so the smallest buffer here is 32 bytes.
                const size_t across = std::max(width / (twoBpp ? 8 : 4), 2);
                const size_t down = std::max(height / 4, 2);
                auto data = randomBytes(across * down * 8, uint32_t(width * 7 + height));
                // A byte the decoder skipped would stay 0 in one run and 255 in the other.
                std::vector<uint8_t> zeros(size_t(width) * height * 4, 0), ones(zeros.size(), 0xFF);
                EXPECT_EQ(ax::decode_pvrtc_image(data.data(), width, height, zeros.data(), twoBpp), width * height / 2);
                ax::decode_pvrtc_image(data.data(), width, height, ones.data(), twoBpp);
                EXPECT_EQ(zeros, ones) << width << "x" << height;
            }
        }
    }
}
