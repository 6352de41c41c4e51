/*
 * Checks the pixel format descriptor table and the conversions between formats, including the
 * result of a pair that cannot be converted. Conversion tests go through convert(), which calls
 * the converter, copies its output into a vector and settles who frees the buffer. Tables of cases
 * then compare the returned format, the bytes and whether a new buffer was made. Packed 16-bit
 * pixels are written as numbers and split into bytes, low byte first.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "renderer/PixelFormatUtils.h"
#include "support/LogCapture.h"

using ax::backend::PixelFormat;
namespace PixelFormatUtils = ax::backend::PixelFormatUtils;

namespace {

struct Converted {
    PixelFormat format;
    std::vector<uint8_t> bytes;
    // True when the converter returned a buffer other than its input.
    bool copied;
};

// Takes the input by value so that the converter gets a writable pointer that stays valid for the
// whole call. The output may be that same pointer, so the bytes are copied into the result before
// either buffer goes away.
Converted convert(std::vector<uint8_t> input, PixelFormat from, PixelFormat to)
{
    uint8_t* out = nullptr;
    size_t outLen = 0;
    PixelFormat result = PixelFormatUtils::convertDataToFormat(input.data(), input.size(), from, to, &out, &outLen);
    Converted converted{result, std::vector<uint8_t>(out, out + outLen), out != input.data()};
    // Only a separate buffer is freed here. When out is the input pointer, the memory belongs to
    // the vector, and freeing it would release it twice.
    if (converted.copied)
        std::free(out);
    return converted;
}

// Puts the low byte first whatever the host order: 0xFC01 becomes 0x01, 0xFC.
std::vector<uint8_t> le16(uint16_t value)
{
    return {uint8_t(value), uint8_t(value >> 8)};
}

}

TEST(PixelFormatUtils, DescriptorsGiveSizesOfEveryFormatAndZerosForUnknownCodes)
{
    struct Case {
        PixelFormat format;
        uint8_t bitsPerPixel, blockWidth, blockHeight, bytesPerBlock, minBlocks, hasAlpha;
        const char* name;
    };
    // Bits per pixel are whole numbers, so ASTC5x4 has 128 / 20 = 6.4 rounded up to 7, and
    // ASTC12x12 has 128 / 144 rounded up to 1. The single minBlocks value is checked against both
    // directions.
    const Case cases[]{
        {PixelFormat::PVRTC2A, 2, 8, 4, 8, 2, 1, "PVRTC2A"},   {PixelFormat::ETC2A, 8, 4, 4, 16, 1, 1, "ETC2A"},
        {PixelFormat::BC1, 4, 4, 4, 8, 1, 1, "BC1"},           {PixelFormat::ASTC5x4, 7, 5, 4, 16, 1, 1, "ASTC5x4"},
        {PixelFormat::ASTC12x12, 1, 12, 12, 16, 1, 1, "ASTC12x12"}, {PixelFormat::RGB8, 24, 1, 1, 3, 1, 0, "RGB8"},
        {PixelFormat::RGBA32F, 128, 1, 1, 16, 1, 1, "RGBA32F"}, {PixelFormat::D24S8, 32, 1, 1, 4, 1, 0, "D24S8"},
    };
    for (const auto& c : cases) {
        const auto& d = PixelFormatUtils::getFormatDescriptor(c.format);
        EXPECT_EQ(d.bitsPerPixel, c.bitsPerPixel) << c.name;
        EXPECT_EQ(d.blockWidth, c.blockWidth) << c.name;
        EXPECT_EQ(d.blockHeight, c.blockHeight) << c.name;
        EXPECT_EQ(d.bytesPerBlock, c.bytesPerBlock) << c.name;
        EXPECT_EQ(d.minBlocksX, c.minBlocks) << c.name;
        EXPECT_EQ(d.minBlocksY, c.minBlocks) << c.name;
        EXPECT_EQ(d.hasAlpha, c.hasAlpha) << c.name;
        EXPECT_STREQ(d.name, c.name);
    }
    // Codes without a format still return a descriptor, with zero bits and a null name, so a
    // caller must check before using the name as a string.
    for (uint32_t code : {37u, 40u, 65535u}) {
        const auto& d = PixelFormatUtils::getFormatDescriptor(PixelFormat(code));
        EXPECT_EQ(d.bitsPerPixel, 0) << code;
        EXPECT_EQ(d.name, nullptr) << code;
    }
}

TEST(PixelFormatUtils, AstcBitsPerPixelAre128OverTheFootprintRoundedUp)
{
    // Relies on the ASTC formats holding the consecutive codes 13 to 26.
    for (uint32_t code = 13; code <= 26; ++code) {
        const auto& d = PixelFormatUtils::getFormatDescriptor(PixelFormat(code));
        unsigned texels = d.blockWidth * d.blockHeight;
        // Adding texels - 1 makes the integer division round up: for 20 texels, (128 + 19) / 20 =
        // 7.
        EXPECT_EQ(d.bitsPerPixel, (128 + texels - 1) / texels) << d.name;
    }
}

// Narrowing keeps the top bits of each channel, and missing alpha becomes opaque. A single channel
// is spread as grey over red, green and blue, while the second channel of RG8 serves as alpha
// where the target has one.
TEST(PixelFormatUtils, ConversionsFollowThePerPixelRules)
{
    struct Case {
        const char* what;
        PixelFormat from, to;
        std::vector<uint8_t> input, expected;
    };
    // For example, RGBA8 FF 80 08 to R5G6B5 is 31 << 11 | 32 << 5 | 1 = 0xFC01. Going back up, 5
    // and 6 bit channels are only shifted, so full red ends at 0xF8, whereas a 4 bit F becomes
    // 255. The one-bit alpha is the top bit of the source: 0x80 gives 1 and 0x7F gives 0. In the
    // first case ten bytes hold two whole pixels, and the two bytes left over produce nothing.
    const Case cases[]{
        {"RGBA8 to RGB8 drops alpha and a partial pixel", PixelFormat::RGBA8, PixelFormat::RGB8,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 9}, {1, 2, 3, 5, 6, 7}},
        {"RGBA8 to R5G6B5", PixelFormat::RGBA8, PixelFormat::R5G6B5, {0xFF, 0x80, 0x08, 0x00}, le16(0xFC01)},
        {"RGBA8 to RGBA4", PixelFormat::RGBA8, PixelFormat::RGBA4, {0xF0, 0x80, 0x10, 0x7F}, le16(0xF817)},
        {"RGBA8 to RGB5A1", PixelFormat::RGBA8, PixelFormat::RGB5A1, {0xFF, 0, 0x08, 0x80}, le16(0xF803)},
        {"RGBA8 to R8", PixelFormat::RGBA8, PixelFormat::R8, {9, 8, 7, 6}, {9}},
        {"RGBA8 to RG8", PixelFormat::RGBA8, PixelFormat::RG8, {9, 8, 7, 6}, {9, 8}},
        {"BGRA8 to RGBA8", PixelFormat::BGRA8, PixelFormat::RGBA8, {1, 2, 3, 4}, {3, 2, 1, 4}},
        {"RGB8 to RGBA8", PixelFormat::RGB8, PixelFormat::RGBA8, {1, 2, 3}, {1, 2, 3, 255}},
        {"RGB8 to R5G6B5", PixelFormat::RGB8, PixelFormat::R5G6B5, {0x08, 0x04, 0xFF}, le16(0x083F)},
        {"RGB8 to RGBA4", PixelFormat::RGB8, PixelFormat::RGBA4, {0x10, 0x20, 0x30}, le16(0x123F)},
        {"RGB8 to RGB5A1", PixelFormat::RGB8, PixelFormat::RGB5A1, {0, 0, 0}, le16(0x0001)},
        {"RGB8 to R8", PixelFormat::RGB8, PixelFormat::R8, {7, 8, 9}, {7}},
        {"RGB8 to RG8", PixelFormat::RGB8, PixelFormat::RG8, {7, 8, 9}, {7, 8}},
        {"R5G6B5 to RGBA8", PixelFormat::R5G6B5, PixelFormat::RGBA8, le16(0xFFFF), {0xF8, 0xFC, 0xF8, 255}},
        {"RGBA4 0xF00F to RGBA8", PixelFormat::RGBA4, PixelFormat::RGBA8, le16(0xF00F), {255, 0, 0, 255}},
        {"RGB5A1 0x0001 to RGBA8", PixelFormat::RGB5A1, PixelFormat::RGBA8, le16(0x0001), {0, 0, 0, 255}},
        {"RGB5A1 without alpha to RGBA8", PixelFormat::RGB5A1, PixelFormat::RGBA8, le16(0xFFFE), {0xF8, 0xF8, 0xF8, 0}},
        {"R8 to RGBA8 is opaque grey", PixelFormat::R8, PixelFormat::RGBA8, {0x80}, {0x80, 0x80, 0x80, 255}},
        {"R8 to RGB8", PixelFormat::R8, PixelFormat::RGB8, {0x80}, {0x80, 0x80, 0x80}},
        {"R8 0x80 to R5G6B5", PixelFormat::R8, PixelFormat::R5G6B5, {0x80}, le16(0x8410)},
        {"R8 to RGBA4", PixelFormat::R8, PixelFormat::RGBA4, {0xA5}, le16(0xAAAF)},
        {"R8 to RGB5A1", PixelFormat::R8, PixelFormat::RGB5A1, {0xFF}, le16(0xFFFF)},
        {"R8 0x80 to RG8", PixelFormat::R8, PixelFormat::RG8, {0x80}, {0x80, 0xFF}},
        {"RG8 to RGBA8 is grey with alpha", PixelFormat::RG8, PixelFormat::RGBA8, {0, 0x80}, {0, 0, 0, 0x80}},
        {"RG8 to RGB8 is grey", PixelFormat::RG8, PixelFormat::RGB8, {0x40, 0x80}, {0x40, 0x40, 0x40}},
        {"RG8 to R5G6B5 takes the grey", PixelFormat::RG8, PixelFormat::R5G6B5, {0x80, 0x00}, le16(0x8410)},
        {"RG8 to RGBA4", PixelFormat::RG8, PixelFormat::RGBA4, {0xC0, 0x30}, le16(0xCCC3)},
        {"RG8 to RGB5A1", PixelFormat::RG8, PixelFormat::RGB5A1, {0xFF, 0x7F}, le16(0xFFFE)},
        {"RG8 to R8 takes the grey", PixelFormat::RG8, PixelFormat::R8, {0x40, 0x80}, {0x40}},
    };
    for (const auto& c : cases) {
        Converted out = convert(c.input, c.from, c.to);
        EXPECT_EQ(out.format, c.to) << c.what;
        EXPECT_TRUE(out.copied) << c.what;
        // Comparing whole vectors checks the output length too.
        EXPECT_EQ(out.bytes, c.expected) << c.what;
    }
}

TEST(PixelFormatUtils, VectorisedGreyConversionsMatchThePerPixelRuleOnLongRows)
{
    // 1007 is not a multiple of any vector width, so the values left after the last full block are
    // checked as well.
    std::vector<uint8_t> grey(1000 + 7);
    for (size_t i = 0; i < grey.size(); ++i)
        grey[i] = uint8_t(i * 37 + 11);
    Converted rgba4 = convert(grey, PixelFormat::R8, PixelFormat::RGBA4);
    Converted rg8 = convert(grey, PixelFormat::R8, PixelFormat::RG8);
    // The sizes are asserted first because the loop indexes both outputs up to twice the input
    // length.
    ASSERT_EQ(rgba4.bytes.size(), grey.size() * 2);
    ASSERT_EQ(rg8.bytes.size(), grey.size() * 2);
    for (size_t i = 0; i < grey.size(); ++i) {
        unsigned n = grey[i] >> 4;
        // Repeats the top four bits in red, green and blue with alpha 15: grey 0xA5 gives n = 0xA
        // and v = 0xAAAF.
        unsigned v = n << 12 | n << 8 | n << 4 | 15;
        // The shift binds tighter than the or, so this joins the low byte with the high byte moved
        // up by eight.
        ASSERT_EQ(rgba4.bytes[2 * i] | rgba4.bytes[2 * i + 1] << 8, v) << i;
        ASSERT_EQ(rg8.bytes[2 * i], grey[i]) << i;
        ASSERT_EQ(rg8.bytes[2 * i + 1], 255) << i;
    }
}

// No work is done and no memory is allocated: the output pointer is the input pointer, so a caller
// has to compare the two before freeing.
TEST(PixelFormatUtils, EqualFormatsReturnTheInputItself)
{
    Converted out = convert({1, 2, 3, 4}, PixelFormat::RGBA8, PixelFormat::RGBA8);
    EXPECT_EQ(out.format, PixelFormat::RGBA8);
    EXPECT_FALSE(out.copied);
    EXPECT_EQ(out.bytes, (std::vector<uint8_t>{1, 2, 3, 4}));
}

// A pair without a conversion returns the source format and the untouched input buffer and logs
// one warning. Callers must therefore use the returned format, not the one they asked for.
TEST(PixelFormatUtils, UnsupportedPairsLogTheirMessageAndKeepTheData)
{
    struct Case {
        PixelFormat from, to;
        std::string line;
    };
    // The text is compared in full, with its final newline. The numbers in it are the enum codes,
    // such as 29 for RGB8. BGRA8, BC1 and RGBA32F sources give the shorter message that has codes
    // for both formats.
    const Case cases[]{
        {PixelFormat::R5G6B5, PixelFormat::RGB8,
         "Can not convert image format PixelFormat::RGB565 to format ID:29, we will use it's origin format PixelFormat::RGB565\n"},
        {PixelFormat::RGBA8, PixelFormat::BGRA8,
         "Can not convert image format PixelFormat::RGBA8 to format ID:28, we will use it's origin format PixelFormat::RGBA8\n"},
        {PixelFormat::RGBA4, PixelFormat::RGB8,
         "Can not convert image format PixelFormat::RGBA444 to format ID:29, we will use it's origin format PixelFormat::RGBA4\n"},
        {PixelFormat::RGB5A1, PixelFormat::R8,
         "Can not convert image format PixelFormat::RGB5A1 to format ID:33, we will use it's origin format PixelFormat::RGB51A\n"},
        {PixelFormat::R8, PixelFormat::BGRA8,
         "Can not convert image format PixelFormat::L8 to format ID:28, we will use it's origin format PixelFormat::L8\n"},
        {PixelFormat::RG8, PixelFormat::RGBA32F,
         "Can not convert image format PixelFormat::LA8 to format ID:35, we will use it's origin format PixelFormat::RG8\n"},
        {PixelFormat::RGB8, PixelFormat::D24S8,
         "Can not convert image format PixelFormat::RGB8 to format ID:36, we will use it's origin format PixelFormat::RGB8\n"},
        {PixelFormat::BGRA8, PixelFormat::R8, "unsupported conversion from format 28 to format 33\n"},
        {PixelFormat::BC1, PixelFormat::RGBA8, "unsupported conversion from format 7 to format 27\n"},
        {PixelFormat::RGBA32F, PixelFormat::RGBA8, "unsupported conversion from format 35 to format 27\n"},
    };
    for (const auto& c : cases) {
        // A new capture for each case lets the count below refer to a single conversion.
        ax::test::LogCapture log;
        // Sixteen bytes are whole units in every source format used here, for instance two BC1
        // blocks or one RGBA32F pixel.
        Converted out = convert(std::vector<uint8_t>(16, 7), c.from, c.to);
        EXPECT_EQ(out.format, c.from) << c.line;
        EXPECT_FALSE(out.copied) << c.line;
        EXPECT_EQ(out.bytes.size(), 16u) << c.line;
        // Has to stop the test on failure, since the next checks read the first entry.
        ASSERT_EQ(log.lines().size(), 1u) << c.line;
        EXPECT_EQ(log.lines()[0].text, c.line);
        EXPECT_EQ(log.lines()[0].level, ax::LogLevel::Warn);
    }
}
