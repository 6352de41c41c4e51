/*
 * Compares the ASTC decoder with ARM's astcenc and with hand-built blocks whose colours are known.
 * Most tests make block data, by encoding a generated image or from seeded random bytes, decode it
 * with both decoders and allow a difference of one level per channel. Others cover refused input,
 * writes at odd image sizes and the splitting of work over a job system. The job manager is a
 * singleton, so a default job system set in one test must be taken out again before that test
 * ends.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <future>

#include "AstcReference.h"
#include "../DecoderTestSupport.h"
#include "base/scheduling/JobSystem.h"
#include "renderer/decoders/AstcBlockDecoder.h"
#include "renderer/decoders/AstcDecompressJobManager.h"

namespace {

struct Footprint {
    unsigned width, height;
};

// The complete set of 2D block sizes in the ASTC format; other sizes, such as 4x3, are refused by
// the decoder.
constexpr Footprint kFootprints[]{{4, 4}, {5, 4}, {5, 5}, {6, 5}, {6, 6}, {8, 5}, {8, 6},
                                  {8, 8}, {10, 5}, {10, 6}, {10, 8}, {10, 10}, {12, 10}, {12, 12}};

// The error colour of ASTC decoding: reserved modes, malformed void extents and HDR content come
// out as this in LDR output.
const Rgba kMagenta{255, 0, 255, 255};

// Smooth colour and alpha with a few hard edges, so the encoder picks partitions and dual planes.
std::vector<uint8_t> testImage(unsigned width, unsigned height, uint32_t seed)
{
    auto noise = randomBytes(size_t(width) * height * 4, seed);
    std::vector<uint8_t> rgba(size_t(width) * height * 4);
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width; ++x) {
            uint8_t* p = rgba.data() + (size_t(y) * width + x) * 4;
            const uint8_t* n = noise.data() + (size_t(y) * width + x) * 4;
            // Marks one in three cells of 7 by 5 pixels along diagonals. In the top row x = 0 to 6
            // is an edge cell, x = 7 to 20 is not, and x = 21 starts the next. As 7 divides none
            // of the block widths, the vertical borders cut blocks at varying columns.
            const bool edge = ((x / 7) + (y / 5)) % 3 == 0;
            p[0] = uint8_t(x * 255 / width);
            p[1] = uint8_t(edge ? 255 - y * 255 / height : y * 255 / height);
            p[2] = uint8_t((x * y) % 256 / 2 + n[2] / 8);
            p[3] = uint8_t(edge ? 255 : (x * 37 + y * 11) % 256);
            p[0] = uint8_t(p[0] + n[0] / 32), p[1] = uint8_t(p[1] + n[1] / 32);
        }
    }
    return rgba;
}

std::vector<uint8_t> ourDecode(const std::vector<uint8_t>& blocks, unsigned width, unsigned height, Footprint f, int32_t* result = nullptr)
{
    // The 0xCD fill lets a caller tell that a refused decode wrote nothing. Without a result
    // pointer the decode is expected to succeed; with one, the caller judges the code itself.
    std::vector<uint8_t> out(size_t(width) * height * 4, 0xCD);
    int32_t r = ax::decompress_astc_image(blocks.data(), uint32_t(blocks.size()), out.data(), width, height, f.width, f.height);
    if (result)
        *result = r;
    else
        EXPECT_EQ(r, 0);
    return out;
}

void expectWithinOne(const std::vector<uint8_t>& ours, const std::vector<uint8_t>& reference, unsigned width, const char* what, Footprint f)
{
    // A failed ASSERT leaves this helper at the first bad channel, which keeps the output short,
    // but the calling test carries on with its next footprint.
    ASSERT_EQ(ours.size(), reference.size());
    for (size_t i = 0; i < ours.size(); ++i) {
        ASSERT_NEAR(ours[i], reference[i], 1) << what << " " << f.width << "x" << f.height << " pixel " << (i / 4) % width << ","
                                              << (i / 4) / width << " channel " << i % 4;
    }
}

// A void-extent block with a 16-bit (or half-float) colour and extent coordinates (all ones: none).
std::vector<uint8_t> voidExtent(uint16_t r, uint16_t g, uint16_t b, uint16_t a, bool halfFloat = false,
                                uint64_t sLow = 0x1FFF, uint64_t sHigh = 0x1FFF, uint64_t tLow = 0x1FFF, uint64_t tHigh = 0x1FFF)
{
    std::vector<uint8_t> block;
    // Bits 0 to 8 hold the void-extent mark 0x1FC, bit 9 selects half-float colour and bits 10 and
    // 11 must be ones. Four 13-bit coordinates follow at bits 12, 25, 38 and 51, ending exactly at
    // bit 64. The colour fills the other 8 bytes, red first.
    putLe64(block, 0x1FCull | (halfFloat ? 0x200u : 0u) | 0xC00u | sLow << 12 | sHigh << 25 | tLow << 38 | tHigh << 51);
    for (uint16_t v : {r, g, b, a})
        putLe16(block, v);
    return block;
}

}

TEST(AstcDecoder, EncodedImagesOfEveryFootprintMatchAstcencWithinOne)
{
    // Both sizes are primes larger than any footprint side, so the right and bottom blocks are
    // partial for each footprint in the list.
    const unsigned width = 61, height = 43;
    for (const Footprint& f : kFootprints) {
        AstcReference reference(f.width, f.height);
        auto blocks = reference.compress(testImage(width, height, f.width * 16 + f.height), width, height);
        expectWithinOne(ourDecode(blocks, width, height, f), reference.decompress(blocks, width, height), width, "encoded", f);
    }
}

TEST(AstcDecoder, RandomBlocksOfEveryFootprintMatchAstcencWithinOne)
{
    for (const Footprint& f : kFootprints) {
        AstcReference reference(f.width, f.height);
        // Gives 17 columns and 9 rows of blocks, the last column 3 pixels wide and the last row 1
        // pixel high. For 4x4 that is 67 by 33 pixels and 153 blocks.
        const unsigned width = f.width * 16 + 3, height = f.height * 8 + 1;
        auto blocks = randomBytes(reference.blockCount(width, height) * 16, f.width * 100 + f.height);
        expectWithinOne(ourDecode(blocks, width, height, f), reference.decompress(blocks, width, height), width, "random", f);
    }
}

TEST(AstcDecoder, RandomOrdinaryBlocksMatchAstcencWithinOne)
{
    // Random bytes under a valid block mode: many partition counts, endpoint modes and seeds.
    for (const Footprint& f : {Footprint{4, 4}, Footprint{6, 6}, Footprint{8, 8}, Footprint{12, 12}}) {
        AstcReference reference(f.width, f.height);
        const unsigned width = f.width * 32, height = f.height * 32;
        auto blocks = randomBytes(reference.blockCount(width, height) * 16, f.width);
        for (size_t i = 0; i < blocks.size(); i += 16) {
            // Mode 0x042: a 4x2-weight grid (or 2x8) at a mid range; the rest random.
            blocks[i] = uint8_t(0x42 | (blocks[i] & 0x80 ? 0x10 : 0));
            // Clears bits 8 to 10, the top of the 11-bit block mode, so the mode is 0x042 or
            // 0x052. Bits 11 and 12, which hold the partition count, stay random, as do the
            // endpoint mode bits above them.
            blocks[i + 1] = uint8_t(blocks[i + 1] & 0xF8);
        }
        expectWithinOne(ourDecode(blocks, width, height, f), reference.decompress(blocks, width, height), width, "ordinary", f);
    }
}

TEST(AstcDecoder, DualPlaneBlocksTakeThePlaneTwoChannelFromTheSecondWeights)
{
    const unsigned width = 64, height = 64;
    AstcReference reference(4, 4, 60.0f);
    std::vector<uint8_t> rgba(size_t(width) * height * 4);
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width; ++x) {
            uint8_t* p = rgba.data() + (size_t(y) * width + x) * 4;
            // Grey follows x while alpha follows y, so one set of weights cannot describe both.
            // That pushes the encoder towards a second weight plane for alpha.
            p[0] = uint8_t(x * 4), p[1] = uint8_t(x * 4), p[2] = uint8_t(x * 4);
            p[3] = uint8_t(y * 4);
        }
    }
    auto blocks = reference.compress(rgba, width, height);
    ax::AstcBlockTables tables;
    ASSERT_TRUE(ax::init_astc_block_tables(4, 4, 1, tables));
    int dualPlaneBlocks = 0;
    for (size_t i = 0; i < blocks.size(); i += 16) {
        const astcenc_block_info info = reference.info(blocks.data() + i);
        // Component 3 is alpha. Blocks the encoder solved in another way are passed over here, but
        // still take part in the image comparison at the end.
        if (!info.is_dual_plane_block || info.dual_plane_component != 3)
            continue;
        ++dualPlaneBlocks;
        ax::AstcSymbolicBlock symbolic;
        ax::decode_astc_physical_block(tables, blocks.data() + i, symbolic);
        EXPECT_EQ(symbolic.plane2Component, 3);
        // This astcenc reports the 0..64 weights divided by 16.
        for (unsigned w = 0; w < info.weight_x * info.weight_y; ++w) {
            // The second plane starts at entry 32 of the weight array, whatever the size of the
            // grid, so weight w of plane 2 is at 32 + w.
            EXPECT_NEAR(symbolic.weights[w] / 16.0, info.weight_values_plane1[w], 1e-6);
            EXPECT_NEAR(symbolic.weights[32 + w] / 16.0, info.weight_values_plane2[w], 1e-6);
        }
    }
    // Guards against an empty pass: if the encoder chose no such block, the loop above would have
    // checked nothing.
    EXPECT_GT(dualPlaneBlocks, 0) << "the encoder made no dual-plane block with alpha on plane 2";
    expectWithinOne(ourDecode(blocks, width, height, {4, 4}), reference.decompress(blocks, width, height), width, "dual plane", {4, 4});
}

TEST(AstcDecoder, SpecialBlocksGiveTheirColours)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> block;
        Rgba expected;
    };
    std::vector<uint8_t> reservedMode(16, 0);
    reservedMode[0] = 0x00, reservedMode[1] = 0x00;  // mode 0: reserved
    std::vector<uint8_t> gridTooWide(16, 0);
    gridTooWide[0] = 0x00 | 0x10, gridTooWide[1] = 0x00;  // mode 0x010 lies in the reserved 00-low-bits group too
    // In a void extent each low coordinate must be less than its high one; equal values, such as
    // 100 and 100, already make the block an error. All ones in the four coordinates means that no
    // extent is given. The half-float 0x3C00 is a plain 1.0, yet the block is an error because
    // half-float colour belongs to HDR.
    const Case cases[]{
        {"void extent with a 16-bit colour", voidExtent(0xFFFF, 0, 0, 0xFFFF), {255, 0, 0, 255}},
        {"void extent with mid grey", voidExtent(0x8000, 0x8000, 0x8000, 0x8000), {128, 128, 128, 128}},
        {"void extent with a half-float colour", voidExtent(0x3C00, 0, 0, 0x3C00, true), kMagenta},
        {"void extent with valid coordinates", voidExtent(0xFFFF, 0, 0, 0xFFFF, false, 0, 100, 5, 6), {255, 0, 0, 255}},
        {"void extent with s low above s high", voidExtent(0xFFFF, 0, 0, 0xFFFF, false, 100, 100, 5, 6), kMagenta},
        {"void extent with t low above t high", voidExtent(0xFFFF, 0, 0, 0xFFFF, false, 0, 100, 7, 6), kMagenta},
        {"reserved block mode", reservedMode, kMagenta},
        {"mode in a reserved group", gridTooWide, kMagenta},
    };
    for (const auto& c : cases) {
        auto out = ourDecode(c.block, 4, 4, {4, 4});
        for (size_t p = 0; p < 16; ++p)
            ASSERT_EQ(pixelAt(out, 4, p % 4, p / 4), c.expected) << c.what << " pixel " << p;
    }
}

TEST(AstcDecoder, GridsLargerThanTheFootprintAndHdrEndpointsAreErrors)
{
    ax::AstcBlockTables tables;
    ASSERT_TRUE(ax::init_astc_block_tables(4, 4, 1, tables));
    // Mode 0x101 | range bits: layout "1 B A R0 1 1 R2 R1" gives width B + 2, height A + 2 (fits 4x4);
    // layout 00 low bits with bits 7-8 = 0 gives a 12-wide grid, which a 4x4 block cannot hold.
    const uint32_t twelveWide = 0x0 | (1u << 2) | (1u << 4);
    // The mode is 4 + 16 = 0x014. Its width of 12 exceeds the block's 4, so the table marks it
    // invalid when it is built, before a block is seen.
    EXPECT_EQ(tables.blockModeMap[twelveWide], ax::AstcBlockTables::kInvalidMode);

    // Endpoint mode 11 (HDR RGB) in a single-partition block: magenta whatever the weights.
    std::vector<uint8_t> block = randomBytes(16, 5);
    const uint32_t mode = 0x042;  // valid 4x2 grid for 4x4
    // Bits 11 and 12 are 0 for one partition, and the 4-bit endpoint mode starts at bit 13. The
    // sum is 0x16042, so the bytes are 0x42 and 0x60, and the mode's top bit becomes the lowest
    // bit of the third byte, whose other bits stay random.
    uint32_t low = mode | 0u << 11 | 11u << 13;
    block[0] = uint8_t(low), block[1] = uint8_t(low >> 8), block[2] = uint8_t((block[2] & 0xFE) | ((low >> 16) & 1));
    AstcReference reference(4, 4);
    // The reference confirms that the hand-packed bits read as endpoint mode 11, which ties the
    // magenta below to that mode.
    ASSERT_EQ(reference.info(block.data()).color_endpoint_modes[0], 11u);
    auto out = ourDecode(block, 4, 4, {4, 4});
    for (size_t p = 0; p < 16; ++p)
        EXPECT_EQ(pixelAt(out, 4, p % 4, p / 4), kMagenta) << p;
}

TEST(AstcDecoder, BlockCountsFollowTheImageAndShortInputIsRefused)
{
    auto red = voidExtent(0xFFFF, 0, 0, 0xFFFF);
    // Even a single pixel takes a whole 16-byte block, of which one texel is written.
    auto one = ourDecode(red, 1, 1, {4, 4});
    EXPECT_EQ(one, (std::vector<uint8_t>{255, 0, 0, 255}));

    std::vector<uint8_t> four;
    for (int i = 0; i < 4; ++i)
        four.insert(four.end(), red.begin(), red.end());
    // 5 pixels need two 4-pixel blocks each way, so 5x5 takes 2 * 2 = 4 blocks or 64 bytes. With
    // one byte less, the whole image is refused and none of the three complete blocks is written.
    auto fiveByFive = ourDecode(four, 5, 5, {4, 4});
    for (size_t p = 0; p < 25; ++p)
        EXPECT_EQ(pixelAt(fiveByFive, 5, p % 5, p / 5), (Rgba{255, 0, 0, 255}));

    four.pop_back();
    int32_t result = 0;
    auto refused = ourDecode(four, 5, 5, {4, 4}, &result);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(refused, std::vector<uint8_t>(100, 0xCD));

    // 16x16 pixels in 4x3 blocks would need 4 * 6 = 24 blocks and 64 are supplied, so the refusal
    // comes from the footprint and not from short input.
    auto badFootprint = ourDecode(std::vector<uint8_t>(16 * 64), 16, 16, {4, 3}, &result);
    EXPECT_NE(result, 0);
    EXPECT_EQ(badFootprint, std::vector<uint8_t>(16 * 16 * 4, 0xCD));
}

TEST(AstcDecoder, RandomBlocksOfOddSizesStayInsideTheirBuffers)
{
    for (const Footprint& f : {Footprint{4, 4}, Footprint{5, 4}, Footprint{10, 6}, Footprint{12, 12}}) {
        for (unsigned width : {1u, 3u, f.width, f.width + 1, 2 * f.width + 3}) {
            for (unsigned height : {1u, f.height - 1, f.height + 2}) {
                const size_t blocks = size_t((width + f.width - 1) / f.width) * ((height + f.height - 1) / f.height);
                auto data = randomBytes(blocks * 16, width * 13 + height);
                // Decoding the same blocks over zeros and over 0xFF exposes a skipped pixel, which
                // would keep its fill and differ between the two. Input and output have exactly
                // the size needed, with no slack to hide an access past the end.
                std::vector<uint8_t> zeros(size_t(width) * height * 4, 0), ones(zeros.size(), 0xFF);
                auto& manager = ax::astc_decompress_job_manager::getInstance();
                ASSERT_EQ(manager.decompress_parallel_sync(data.data(), data.size(), zeros.data(), width, height, f.width, f.height, nullptr, 0), 0);
                ASSERT_EQ(manager.decompress_parallel_sync(data.data(), data.size(), ones.data(), width, height, f.width, f.height, nullptr, 0), 0);
                EXPECT_EQ(zeros, ones) << width << "x" << height << " in " << f.width << "x" << f.height;
            }
        }
    }
}

TEST(AstcDecoder, JobCountIsTheHardwareThreadsBetweenTwoAndEight)
{
    struct Case {
        uint32_t hardware, jobs;
    };
    // 0 is included because the standard library may report 0 hardware threads when it cannot
    // tell.
    for (const Case& c : {Case{0, 2}, Case{1, 2}, Case{2, 2}, Case{5, 5}, Case{8, 8}, Case{32, 8}})
        EXPECT_EQ(ax::astc_decompress_job_manager::jobCountFor(c.hardware), c.jobs) << c.hardware;
}

TEST(AstcDecoder, OutputIsIdenticalWithOneTwoAndEightJobsAndWithoutAPool)
{
    // With 6x6 blocks this is 50 by 34, or 1700 blocks, which 8 jobs cannot share evenly, and the
    // last row covers just 2 pixel lines. Eight jobs are also more than the pool's 4 workers.
    const unsigned width = 300, height = 200;
    AstcReference reference(6, 6);
    auto blocks = reference.compress(testImage(width, height, 9), width, height);
    auto& manager = ax::astc_decompress_job_manager::getInstance();
    std::vector<uint8_t> inline_(size_t(width) * height * 4);
    ASSERT_EQ(manager.decompress_parallel_sync(blocks.data(), blocks.size(), inline_.data(), width, height, 6, 6, nullptr, 0), 0);
    ax::JobSystem jobs(4, nullptr);
    for (uint32_t jobCount : {1u, 2u, 8u}) {
        std::vector<uint8_t> out(inline_.size());
        ASSERT_EQ(manager.decompress_parallel_sync(blocks.data(), blocks.size(), out.data(), width, height, 6, 6, &jobs, jobCount), 0);
        EXPECT_EQ(out, inline_) << jobCount << " jobs";
    }
}

TEST(AstcDecoder, ADecodeStartedOnTheOnlyWorkerCompletes)
{
    const unsigned width = 128, height = 128;
    AstcReference reference(4, 4);
    auto blocks = reference.compress(testImage(width, height, 4), width, height);
    std::vector<uint8_t> out(size_t(width) * height * 4);
    // The task holds the only worker while its decode asks for 8 jobs on the same pool. If it
    // merely waited for them, nothing would be left to run them and the test would hang.
    ax::JobSystem jobs(1, nullptr);
    std::promise<int32_t> result;
    jobs.enqueueTask([&] {
        result.set_value(ax::astc_decompress_job_manager::getInstance().decompress_parallel_sync(
            blocks.data(), blocks.size(), out.data(), width, height, 4, 4, &jobs, 8));
    });
    // Waiting here also keeps the locals that the task captured by reference alive until the
    // decode has finished.
    EXPECT_EQ(result.get_future().get(), 0);
    expectWithinOne(out, reference.decompress(blocks, width, height), width, "on a worker", {4, 4});
}

TEST(AstcDecoder, TheDefaultJobSystemIsUsedOnceSet)
{
    const unsigned width = 64, height = 64;
    AstcReference reference(8, 8);
    auto blocks = reference.compress(testImage(width, height, 5), width, height);
    ax::JobSystem jobs(3, nullptr);
    ax::astc_decompress_job_manager::getInstance().setJobSystem(&jobs);
    auto out = ourDecode(blocks, width, height, {8, 8});
    // Taken out before jobs goes out of scope, or the singleton would keep a pointer to a
    // destroyed pool for later tests.
    ax::astc_decompress_job_manager::getInstance().setJobSystem(nullptr);
    expectWithinOne(out, reference.decompress(blocks, width, height), width, "default jobs", {8, 8});
}
