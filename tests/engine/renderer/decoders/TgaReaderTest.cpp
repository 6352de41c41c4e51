/*
 * Checks the TGA reader by writing files into memory, reading them back and comparing the pixels
 * or the status. TgaFile serialises a header and body from fields that are not checked against
 * each other, so a test starts from a plausible file and spoils just what it needs. read passes
 * the bytes to ax::read_tga and hands the result to a smart pointer, and pixelsOf copies out the
 * pixels once the status has been found good.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "renderer/decoders/TgaReader.h"

namespace {

struct TgaFree {
    void operator()(ax::TgaImage* image) const
    {
        // Pixels are released only for a good status, and before the struct that holds their
        // pointer. Both blocks are given back with std::free, so a plain delete would not match.
        if (image && image->status == ax::kTgaOk)
            std::free(image->imageData);
        std::free(image);
    }
};
using TgaPtr = std::unique_ptr<ax::TgaImage, TgaFree>;

// The defaults describe a 2x2 uncompressed true-colour image of 32 bits with the top row first,
// which needs 16 bytes of pixels. The pixels start out empty, and bytes() does not compare their
// number with the size in the header.
struct TgaFile {
    uint8_t type = 2;
    int16_t width = 2;
    int16_t height = 2;
    uint8_t depth = 32;
    uint8_t descriptor = 0x20;
    std::vector<uint8_t> id;
    std::vector<uint8_t> colourMap;  // entries of 3 bytes
    std::vector<uint8_t> pixels;

    std::vector<uint8_t> bytes() const
    {
        std::vector<uint8_t> out(18 + id.size() + colourMap.size() + pixels.size(), 0);
        out[0] = uint8_t(id.size());
        out[1] = colourMap.empty() ? 0 : 1;
        out[2] = type;
        // The map length is counted in entries, low byte first: 6 bytes make 2 entries, stored as
        // 2 and 0. An empty map leaves these fields and the map flag at 0.
        out[5] = uint8_t(colourMap.size() / 3), out[6] = uint8_t(colourMap.size() / 3 >> 8), out[7] = colourMap.empty() ? 0 : 24;
        // Going through uint16_t keeps the bit pattern of negative sizes: -2 is stored as 0xFE,
        // 0xFF.
        out[12] = uint8_t(width), out[13] = uint8_t(uint16_t(width) >> 8);
        out[14] = uint8_t(height), out[15] = uint8_t(uint16_t(height) >> 8);
        out[16] = depth, out[17] = descriptor;
        // The body order is fixed: ID field, colour map, pixels. Each copy starts where the one
        // before it ended.
        auto body = std::copy(id.begin(), id.end(), out.begin() + 18);
        body = std::copy(colourMap.begin(), colourMap.end(), body);
        std::copy(pixels.begin(), pixels.end(), body);
        return out;
    }
};

TgaPtr read(const std::vector<uint8_t>& bytes)
{
    return TgaPtr(ax::read_tga(bytes.data(), uint32_t(bytes.size())));
}

std::vector<uint8_t> pixelsOf(const TgaPtr& image)
{
    // Call this only after checking for kTgaOk, since a failed read has a null imageData.
    const size_t size = size_t(image->width) * size_t(image->height) * (image->pixelDepth / 8u);
    return std::vector<uint8_t>(image->imageData, image->imageData + size);
}

}

TEST(TgaReader, UncompressedTrueColourComesOutRedGreenBlueTopRowFirst)
{
    struct Case {
        const char* what;
        uint8_t depth, descriptor;
        std::vector<uint8_t> stored, expected;
    };
    // Stored pixels are blue first, and 24 and 32-bit ones come out red first. A 16-bit word moves
    // up one bit and its top bit drops to bit 0: 0xFC00, alpha and full red, becomes 0xF801. The
    // low four bits of the descriptor count the attribute bits; when they are 0, alpha is set to
    // 1.
    const Case cases[]{
        {"32-bit, top origin", 32, 0x28,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, {3, 2, 1, 4, 7, 6, 5, 8, 11, 10, 9, 12, 15, 14, 13, 16}},
        {"24-bit, bottom origin: rows are reversed", 24, 0x00,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {9, 8, 7, 12, 11, 10, 3, 2, 1, 6, 5, 4}},
        {"16-bit A1R5G5B5 with an attribute bit becomes RGB5A1", 16, 0x21,
         {0x00, 0xFC, 0x1F, 0x00, 0xE0, 0x83, 0xFF, 0x7F}, {0x01, 0xF8, 0x3E, 0x00, 0xC1, 0x07, 0xFE, 0xFF}},
        {"16-bit without attribute bits is opaque", 16, 0x20,
         {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, {0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00}},
    };
    for (const auto& c : cases) {
        TgaFile file;
        file.depth = c.depth, file.descriptor = c.descriptor, file.pixels = c.stored;
        auto image = read(file.bytes());
        ASSERT_EQ(image->status, ax::kTgaOk) << c.what;
        // The reader has already put the rows in order, so even the bottom-origin image reports no
        // flip.
        EXPECT_EQ(image->flipped, 0) << c.what;
        EXPECT_EQ(pixelsOf(image), c.expected) << c.what;
    }
}

TEST(TgaReader, PixelDataStartsAfterTheIdFieldAndTheColourMap)
{
    TgaFile file;
    // The pixels begin at byte 18 + 5 + 6 = 29. Skipping too little would bring letters of the ID
    // or map entries into the result.
    file.type = 3, file.depth = 8, file.id = {'h', 'e', 'l', 'l', 'o'}, file.colourMap = {9, 9, 9, 8, 8, 8};
    file.pixels = {10, 20, 30, 40};
    auto image = read(file.bytes());
    ASSERT_EQ(image->status, ax::kTgaOk);
    EXPECT_EQ(pixelsOf(image), (std::vector<uint8_t>{10, 20, 30, 40}));
}

TEST(TgaReader, RunLengthPacketsRepeatAndCopyPixels)
{
    TgaFile file;
    file.type = 10, file.depth = 24, file.width = 3, file.height = 2;
    // A run of 4 pixels, then a raw packet of 2.
    file.pixels = {0x83, 1, 2, 3, 0x01, 4, 5, 6, 7, 8, 9};
    auto image = read(file.bytes());
    ASSERT_EQ(image->status, ax::kTgaOk);
    EXPECT_EQ(pixelsOf(image), (std::vector<uint8_t>{3, 2, 1, 3, 2, 1, 3, 2, 1, 3, 2, 1, 6, 5, 4, 9, 8, 7}));
}

TEST(TgaReader, RunLengthDataThatStopsEarlyLeavesTheRestZero)
{
    TgaFile file;
    file.type = 10, file.depth = 32, file.width = 4, file.height = 1;
    // The packet promises two pixels, 8 bytes, but 6 follow. The half-stored second pixel is
    // dropped whole, and the status is still good.
    file.pixels = {0x01, 1, 2, 3, 4, 5, 6};
    auto image = read(file.bytes());
    ASSERT_EQ(image->status, ax::kTgaOk);
    EXPECT_EQ(pixelsOf(image), (std::vector<uint8_t>{3, 2, 1, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(TgaReader, MalformedFilesGiveTheirStatusWithoutPixels)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int32_t status;
    };
    // Each case starts from a valid 2x2 file with its 16 pixel bytes, so the status comes from the
    // change made to it.
    auto with = [](auto change) {
        TgaFile file;
        file.pixels = std::vector<uint8_t>(16, 1);
        change(file);
        return file.bytes();
    };
    auto header17 = with([](TgaFile&) {});
    // The header takes 18 bytes, so this is one short.
    header17.resize(17);
    const Case cases[]{
        {"a 17-byte buffer", header17, ax::kTgaNoMemoryOrHeader},
        {"colour-mapped", with([](TgaFile& f) { f.type = 1; }), ax::kTgaColourMapped},
        {"run-length greyscale", with([](TgaFile& f) { f.type = 11; }), ax::kTgaUnsupported},
        {"negative width", with([](TgaFile& f) { f.width = -2; }), ax::kTgaUnsupported},
        {"negative height", with([](TgaFile& f) { f.height = -1; }), ax::kTgaUnsupported},
        {"zero width", with([](TgaFile& f) { f.width = 0; }), ax::kTgaUnsupported},
        {"pixels deeper than 32 bits", with([](TgaFile& f) { f.depth = 64; }), ax::kTgaUnsupported},
        {"pixels under 8 bits", with([](TgaFile& f) { f.depth = 4; }), ax::kTgaUnsupported},
        {"pixels missing", with([](TgaFile& f) { f.pixels.resize(15); }), ax::kTgaTruncated},
        {"ID field past the end", with([](TgaFile& f) { f.id.assign(10, 0); f.pixels.clear(); }), ax::kTgaTruncated},
        {"huge uncompressed size", with([](TgaFile& f) { f.width = 32767, f.height = 32767; }), ax::kTgaTruncated},
        {"run-length size beyond what its bytes can encode", with([](TgaFile& f) { f.type = 10, f.width = 32767, f.height = 32767; }),
         ax::kTgaTruncated},
    };
    for (const auto& c : cases) {
        auto image = read(c.bytes);
        ASSERT_TRUE(image) << c.what;
        EXPECT_EQ(image->status, c.status) << c.what;
        EXPECT_EQ(image->imageData, nullptr) << c.what;
    }
    // A null buffer yields no image at all, whereas the bad files above yield one that carries a
    // status.
    EXPECT_EQ(ax::read_tga(nullptr, 100), nullptr);
}

TEST(TgaReader, RandomBytesNeverReadOutsideTheBuffer)
{
    std::mt19937 generator(7);
    for (int round = 0; round < 300; ++round) {
        TgaFile file;
        file.type = (round % 2) ? 10 : 2;
        // The remainders tie depth to type: even rounds are uncompressed with 8 or 24 bits, odd
        // rounds run-length with 16 or 32.
        file.depth = uint8_t(8 * (1 + round % 4));
        file.width = int16_t(1 + generator() % 40), file.height = int16_t(1 + generator() % 40);
        // At most 299 bytes stand against up to 40x40 pixels, so many files are too short for
        // their size. Either outcome is accepted.
        file.pixels.resize(generator() % 300);
        for (auto& byte : file.pixels)
            byte = uint8_t(generator());
        auto image = read(file.bytes());
        ASSERT_TRUE(image);
        if (image->status == ax::kTgaOk) {
            // pixelsOf copies the full size the image claims, so this also reads the whole pixel
            // allocation.
            EXPECT_EQ(pixelsOf(image).size(), size_t(file.width) * size_t(file.height) * (file.depth / 8u));
        }
    }
}
