/*
 * Checks the S3TC decoder for kinds 1, 3 and 5 against hand-worked texels, against libsquish and
 * against itself. The helpers assemble blocks byte by byte, colour alone for kind 1 and alpha
 * followed by colour for the other two, and decode expands them into a prefilled RGBA buffer.
 * Single blocks pin down the palette and alpha arithmetic, images whose sides are not multiples of
 * 4 pin down the clipping, and random data covers the combinations nobody listed.
 */
#include <gtest/gtest.h>

#include <squish.h>

#include <cstdlib>

#include "../DecoderTestSupport.h"
#include "renderer/decoders/S3tcDecoder.h"

namespace {

// Colour words, then one 2-bit index for every texel.
std::vector<uint8_t> colourBlock(uint32_t word0, uint32_t word1, uint32_t indices)
{
    // The order of the two words matters for kind 1: word0 above word1 selects four colours,
    // otherwise three colours and a transparent entry.
    std::vector<uint8_t> block;
    putLe16(block, word0);
    putLe16(block, word1);
    putLe32(block, indices);
    return block;
}

std::vector<uint8_t> withAlpha(uint64_t alphaBits, const std::vector<uint8_t>& colour)
{
    std::vector<uint8_t> block;
    // The 8 alpha bytes come before the 8 colour bytes, which makes a 16-byte block.
    putLe64(block, alphaBits);
    block.insert(block.end(), colour.begin(), colour.end());
    return block;
}

std::vector<uint8_t> decode(const std::vector<uint8_t>& blocks, int width, int height, int kind)
{
    std::vector<uint8_t> out(size_t(width) * height * 4, 0xCD);
    ax::decode_s3tc_image(blocks.data(), out.data(), width, height, kind);
    return out;
}

uint32_t every(uint32_t index)
{
    // The factor has 01 in each 2-bit field, so an index from 0 to 3 is copied to all 16 texels:
    // every(2) is 0xAAAAAAAA. A larger index would carry into the next field.
    return index * 0x55555555u;
}

}

TEST(S3tcDecoder, PalettesFollowTheFormatsArithmetic)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> block;
        int kind;
        Rgba expected;
    };
    // Full red without bit repetition is 31 * 8 = 248. The mixed entries follow from it, rounded
    // down: 248 * 42 / 64 = 162, 248 * 21 / 64 = 81, and the plain average 124.
    const uint32_t red = 31u << 11;
    const Case cases[]{
        {"colour word 0 expands without bit repetition in red and blue", colourBlock(0xFFFF, 0, every(0)), 1, {248, 255, 248, 255}},
        {"one third rounds down by 21/64", colourBlock(red, 0, every(2)), 1, {162, 0, 0, 255}},
        {"two thirds", colourBlock(red, 0, every(3)), 1, {81, 0, 0, 255}},
        {"equal words use three colours and index 3 is transparent black", colourBlock(0x1234, 0x1234, every(3)), 1, {0, 0, 0, 0}},
        {"three-colour mode averages for index 2", colourBlock(0, red, every(2)), 1, {124, 0, 0, 255}},
        {"BC2 always uses four colours with palette alpha 0",
         withAlpha(0, colourBlock(0, red, every(3))), 3, {162, 0, 0, 0}},
        {"BC2 alpha nibble times 17", withAlpha(0xAAAAAAAAAAAAAAAAull, colourBlock(red, 0, every(0))), 3, {248, 0, 0, 170}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pixelAt(decode(c.block, 4, 4, c.kind), 4, 1, 2), c.expected) << c.what;
}

TEST(S3tcDecoder, Bc3AlphaLevelsCoverBothModes)
{
    struct Case {
        unsigned a0, a1, index, expected;
    };
    // When a0 is greater than a1 there are eight levels, in sevenths: index 2 of 200 and 100 is (6
    // * 200 + 100) / 7 = 185. Otherwise there are six, in fifths, and indices 6 and 7 mean 0 and
    // 255: index 2 of 100 and 200 is (4 * 100 + 200) / 5 = 120. Equal ends count as the second
    // mode.
    const Case cases[]{
        {100, 100, 6, 0}, {100, 100, 7, 255}, {100, 100, 0, 100}, {200, 100, 2, 185},
        {200, 100, 7, 114}, {100, 200, 2, 120}, {100, 200, 5, 180}, {0, 255, 1, 255},
    };
    for (const auto& c : cases) {
        // The two end values fill bits 0 to 15, and the 3-bit indices follow from bit 16; the last
        // one ends at bit 63. The index must be widened to 64 bits before the shift, which reaches
        // 61.
        uint64_t bits = c.a0 | c.a1 << 8;
        for (int texel = 0; texel < 16; ++texel)
            bits |= uint64_t(c.index) << (16 + 3 * texel);
        auto out = decode(withAlpha(bits, colourBlock(0, 0, 0)), 4, 4, 5);
        for (int texel = 0; texel < 16; ++texel)
            ASSERT_EQ(out[texel * 4 + 3], c.expected) << c.a0 << " " << c.a1 << " index " << c.index;
    }
}

TEST(S3tcDecoder, PartialBlocksKeepOnlyTexelsInsideTheLevel)
{
    std::vector<uint8_t> blocks;
    for (uint32_t i = 0; i < 4; ++i) {
        // Each block is one flat red, its number plus 1, so a texel names the block it was read
        // from.
        auto block = colourBlock((i + 1) << 11, 0, 0);
        blocks.insert(blocks.end(), block.begin(), block.end());
    }
    // A 6x6 level takes 2x2 blocks, of which the right and lower ones are cut to 2 texels. Pixel
    // (5,5) comes from the fourth block and has red 4 * 8 = 32.
    auto sixBySix = decode(blocks, 6, 6, 1);
    EXPECT_EQ(pixelAt(sixBySix, 6, 5, 0)[0], 2 << 3);
    EXPECT_EQ(pixelAt(sixBySix, 6, 0, 4)[0], 3 << 3) << "the second block row starts at the third block";
    EXPECT_EQ(pixelAt(sixBySix, 6, 5, 5)[0], 4 << 3);
    for (int size : {1, 2}) {
        auto level = decode(colourBlock(0xFFFF, 0, 0), size, size, 1);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                EXPECT_EQ(pixelAt(level, size, x, y), (Rgba{248, 255, 248, 255}));
    }
}

TEST(S3tcDecoder, UnknownKindWritesNothing)
{
    auto out = decode(std::vector<uint8_t>(16), 4, 4, 2);
    // The fill byte must survive in all 4 * 4 * 4 bytes.
    EXPECT_EQ(out, std::vector<uint8_t>(64, 0xCD));
}

TEST(S3tcDecoder, RandomImagesAgreeWithLibsquish)
{
    struct Case {
        int kind;
        int squishFlags;
        size_t blockBytes;
    };
    const Case cases[]{{1, squish::kDxt1, 8}, {3, squish::kDxt3, 16}, {5, squish::kDxt5, 16}};
    const int width = 64, height = 32;
    for (const auto& c : cases) {
        // The block kind is also the seed, so a failure repeats with the same data.
        auto blocks = randomBytes(size_t(width / 4) * (height / 4) * c.blockBytes, uint32_t(c.kind));
        auto ours = decode(blocks, width, height, c.kind);
        std::vector<uint8_t> reference(ours.size());
        squish::DecompressImage(reference.data(), width, height, blocks.data(), c.squishFlags);
        for (size_t i = 0; i < ours.size(); ++i) {
            // libsquish widens red and blue by bit repetition (up to 7 more) and divides by three exactly
            // (up to 4 more than 21/64).
            const int tolerance = (i % 4 == 3) ? 0 : 11;
            // Alpha must match exactly; the colour bytes may differ by 7 + 4 = 11.
            ASSERT_NEAR(ours[i], reference[i], tolerance) << "kind " << c.kind << " byte " << i;
        }
    }
}

TEST(S3tcDecoder, RandomBlocksOfEverySizeWriteEveryPixelAndStayInsideTheirBuffers)
{
    for (int kind : {1, 3, 5}) {
        for (int width : {1, 2, 3, 5, 7, 13}) {
            for (int height : {1, 3, 4, 6, 9}) {
                const size_t blockBytes = kind == 1 ? 8 : 16;
                // Sides round up to whole blocks: 13x9 takes 4 * 3 = 12 blocks, which is 96 bytes
                // for kind 1. The buffer holds exactly that much.
                auto blocks = randomBytes(size_t((width + 3) / 4) * ((height + 3) / 4) * blockBytes, uint32_t(width * 31 + height));
                std::vector<uint8_t> zeros(size_t(width) * height * 4, 0), ones(zeros.size(), 0xFF);
                ax::decode_s3tc_image(blocks.data(), zeros.data(), width, height, kind);
                ax::decode_s3tc_image(blocks.data(), ones.data(), width, height, kind);
                // The runs began with different fill, so equality means that no byte kept its old
                // value.
                EXPECT_EQ(zeros, ones) << width << "x" << height << " kind " << kind;
            }
        }
    }
}
