/*
 * Checks how Image loads files and memory buffers: detected format, pixels, mip levels,
 * premultiplied flag, refusals and log lines. ScopedGpuCapabilities decides whether compressed
 * data is kept or decoded on the CPU, so it is set up before an image is loaded. The table in
 * fixtureCases() drives the test of both paths, the size limit test and the mutation test.
 * Expected pixels come from raw fixture files or from calling the block decoders directly on the
 * payload.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "DecoderTestSupport.h"
#include "ImageTestSupport.h"
#include "base/Object.h"
#include "renderer/decoders/AstcDecompressJobManager.h"
#include "renderer/decoders/AtitcDecoder.h"
#include "renderer/decoders/EtcDecoder.h"
#include "renderer/Image.h"
#include "renderer/decoders/PvrtcDecoder.h"
#include "renderer/decoders/S3tcDecoder.h"
#include "support/LogCapture.h"

namespace {

using ax::Image;
using Format = ax::Image::Format;
using ax::backend::PixelFormat;

// Owns the reference that new created and gives it up through release() rather than delete. Keep
// it as a plain local: a copy would release the same image a second time.
struct ImagePtr {
    Image* image = new Image();
    ~ImagePtr() { image->release(); }
    Image* operator->() const { return image; }
};

// The data length counts from getData(), header included, so the payload runs from the header
// offset to that length. For an adopted PVR file with a 52-byte header, the first 52 bytes are
// left out.
std::vector<uint8_t> imageBytes(const Image& image)
{
    const uint8_t* begin = image.getData() + image.getHeaderOffset();
    const uint8_t* end = image.getData() + image.getDataLen();
    return std::vector<uint8_t>(begin, end);
}

// A level's address already points at its own bytes, so no header offset is added. The level must
// be below getNumberOfMipmaps(); nothing here checks it.
std::vector<uint8_t> levelBytes(const Image& image, int level)
{
    const ax::MipmapInfo& info = image.getMipmaps()[level];
    return {info.address, info.address + info.length};
}

// Computes colour * (alpha + 1) >> 8 and leaves alpha as it is. Colour 200 with alpha 127 gives
// 200 * 128 >> 8 = 100; alpha 255 keeps the colour exactly and alpha 0 turns it to 0.
std::vector<uint8_t> premultipliedRgba(std::vector<uint8_t> pixels)
{
    for (size_t i = 0; i < pixels.size(); i += 4)
        for (size_t c = 0; c < 3; ++c)
            pixels[i + c] = uint8_t(pixels[i + c] * (pixels[i + 3] + 1u) >> 8);
    return pixels;
}

// Expects whole RGBA texels; a length that is not a multiple of four would read past the end.
std::vector<uint8_t> dropAlpha(const std::vector<uint8_t>& pixels)
{
    std::vector<uint8_t> rgb;
    for (size_t i = 0; i < pixels.size(); i += 4)
        rgb.insert(rgb.end(), pixels.begin() + long(i), pixels.begin() + long(i) + 3);
    return rgb;
}

int largestDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    // Two bytes differ by at most 255, so 256 fails every tolerance used here and a wrong size
    // cannot pass as a close match.
    if (a.size() != b.size())
        return 256;
    int largest = 0;
    for (size_t i = 0; i < a.size(); ++i)
        largest = std::max(largest, std::abs(int(a[i]) - int(b[i])));
    return largest;
}

class ImageTest : public testing::Test {
protected:
    // The premultiplied column of fixtureCases() holds under this mask: the ASTC rows are true
    // because of it, while pvrtc4-256.pvr and etc2a.pkm stay false as their bits are not set.
    ScopedPremultipliedMask mask{Image::ASTC | Image::SEPARATE_ALPHA};
    ax::test::LogCapture log;
};

// Sets accepted headers beside near misses, so that loosening or tightening a check by one byte
// shows up. The minimum length depends on the format: a PNG signature needs a ninth byte and a
// JPEG marker a fifth, while the DDS and ASTC tags are enough with four.
TEST_F(ImageTest, DetectFormatNeedsEveryByteItTests)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        Format expected;
    };
    std::vector<uint8_t> png{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    // Lays out a 16-byte PKM header: six characters of magic, then five big-endian 16-bit values
    // for format, padded width and height, actual width and height. Padding rounds up to whole
    // 4-pixel blocks, so 4 padded to 7 is still accepted and 4 padded to 8 is not.
    auto pkmHeader = [](const char* magic, uint16_t format, uint16_t padded, uint16_t actual) {
        std::vector<uint8_t> header(magic, magic + 6);
        for (uint16_t value : {format, padded, padded, actual, actual})
            header.push_back(uint8_t(value >> 8)), header.push_back(uint8_t(value));
        return header;
    };
    // Fills only the identifier and the internal format at byte 28 of the 64-byte header.
    // Everything else stays zero, so detection has to decide from those two alone.
    auto ktxHeader = [](uint32_t internalFormat) {
        std::vector<uint8_t> header{0xAB, 'K', 'T', 'X', ' ', '1', '1', 0xBB, '\r', '\n', 0x1A, '\n'};
        header.resize(28, 0);
        putLe32(header, internalFormat);
        header.resize(64, 0);
        return header;
    };
    // A version 2 header is 52 bytes with its tag at byte 44. The case cut to 51 bytes still holds
    // the whole tag, which shows that the full header is required.
    std::vector<uint8_t> pvrV2(52, 0);
    std::memcpy(pvrV2.data() + 44, "PVR!", 4);
    const std::vector<Case> cases{
        {"four bytes", {1, 2, 3, 4}, Format::UNKNOWN},
        {"PNG signature alone", png, Format::UNKNOWN},
        {"PNG signature and a byte", [&] { auto b = png; b.push_back(0); return b; }(), Format::PNG},
        {"FF D8 in four bytes", {0xFF, 0xD8, 0xFF, 0xE0}, Format::UNKNOWN},
        {"FF D8 in five bytes", {0xFF, 0xD8, 0xFF, 0xE0, 0}, Format::JPG},
        {"BM in 54 bytes", [] { std::vector<uint8_t> b(54, 0); b[0] = 'B', b[1] = 'M'; return b; }(), Format::UNKNOWN},
        {"PVR v2 tag at 44", pvrV2, Format::PVR},
        {"PVR v2 tag in 51 bytes", std::vector<uint8_t>(pvrV2.begin(), pvrV2.end() - 1), Format::UNKNOWN},
        {"PKM 10 padded by 3", pkmHeader("PKM 10", 0, 7, 4), Format::ETC1},
        {"PKM 10 padded by 4", pkmHeader("PKM 10", 0, 8, 4), Format::UNKNOWN},
        {"PKM 20 format 3", pkmHeader("PKM 20", 3, 8, 8), Format::ETC2},
        {"PKM 20 format 2", pkmHeader("PKM 20", 2, 8, 8), Format::UNKNOWN},
        {"DDS", {'D', 'D', 'S', ' '}, Format::S3TC},
        {"ASTC with any high nibble", {0x13, 0xAB, 0xA1, 0xFC}, Format::ASTC},
        {"KTX ATC interpolated", ktxHeader(34798), Format::ATITC},
        {"KTX ETC1", ktxHeader(36196), Format::ETC1},
        {"KTX ETC2 RGBA", ktxHeader(37496), Format::ETC2},
        {"KTX other", ktxHeader(0x8058), Format::UNKNOWN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Image::detectFormat(c.bytes.data(), int64_t(c.bytes.size())), c.expected) << c.name;
}

// What one fixture must give on each path. A level count of 0 means that no mip levels are
// recorded, as for a PNG; 1 means that a single level is listed, as for dxt1.dds.
struct FixtureCase {
    const char* file;
    Format type;
    int32_t width;
    int32_t height;
    PixelFormat software;
    int32_t softwareLevels;
    PixelFormat hardware;
    int32_t hardwareLevels;
    bool premultiplied;
    // A notice expected on the software path (empty: no warning at all).
    const char* softwareNotice;
};

// A new row also has to suit the other tests that walk this table: one side must exceed 4 for the
// size limit test, and neither may exceed 512 for the mutation test. Some rows, such as
// pvrtc4-256.pvr and astc-v3.pvr, change format in software yet expect no notice, so an empty
// notice does not mean that nothing was decoded.
const std::vector<FixtureCase>& fixtureCases()
{
    static const std::vector<FixtureCase> cases{
        {"rgba.png", Format::PNG, 8, 8, PixelFormat::RGBA8, 0, PixelFormat::RGBA8, 0, true, ""},
        {"rgb.png", Format::PNG, 8, 8, PixelFormat::RGB8, 0, PixelFormat::RGB8, 0, false, ""},
        {"grey.png", Format::PNG, 8, 8, PixelFormat::R8, 0, PixelFormat::R8, 0, false, ""},
        {"greyalpha.png", Format::PNG, 8, 8, PixelFormat::RG8, 0, PixelFormat::RG8, 0, true, ""},
        {"palette.png", Format::PNG, 8, 8, PixelFormat::RGBA8, 0, PixelFormat::RGBA8, 0, true, ""},
        {"rgba16.png", Format::PNG, 8, 8, PixelFormat::RGBA8, 0, PixelFormat::RGBA8, 0, true, ""},
        {"interlaced.png", Format::PNG, 8, 8, PixelFormat::RGBA8, 0, PixelFormat::RGBA8, 0, true, ""},
        {"rgb.jpg", Format::JPG, 8, 8, PixelFormat::RGB8, 0, PixelFormat::RGB8, 0, false, ""},
        {"progressive.jpg", Format::JPG, 8, 8, PixelFormat::RGB8, 0, PixelFormat::RGB8, 0, false, ""},
        {"grey.jpg", Format::JPG, 8, 8, PixelFormat::R8, 0, PixelFormat::R8, 0, false, ""},
        {"alpha.webp", Format::WEBP, 8, 8, PixelFormat::RGBA8, 0, PixelFormat::RGBA8, 0, true, ""},
        {"noalpha.webp", Format::WEBP, 8, 8, PixelFormat::RGB8, 0, PixelFormat::RGB8, 0, false, ""},
        {"rgb.bmp", Format::BMP, 8, 8, PixelFormat::RGBA8, 0, PixelFormat::RGBA8, 0, false, ""},
        {"rgba.tga", Format::TGA, 8, 8, PixelFormat::RGBA8, 0, PixelFormat::RGBA8, 0, false, ""},
        {"rle.tga", Format::TGA, 8, 8, PixelFormat::RGBA8, 0, PixelFormat::RGBA8, 0, false, ""},
        {"grey.tga", Format::TGA, 8, 8, PixelFormat::R8, 0, PixelFormat::R8, 0, false, ""},
        {"tga-named.png", Format::TGA, 8, 8, PixelFormat::RGBA8, 0, PixelFormat::RGBA8, 0, false, "suffix is not tga"},
        {"mips.dds", Format::S3TC, 8, 8, PixelFormat::RGBA8, 4, PixelFormat::BC3, 4, false, "Hardware S3TC decoder not present"},
        {"dxt1.dds", Format::S3TC, 8, 8, PixelFormat::RGBA8, 1, PixelFormat::BC1, 1, false, "Hardware S3TC decoder not present"},
        {"rgba4x4.astc", Format::ASTC, 8, 8, PixelFormat::RGBA8, 0, PixelFormat::ASTC4x4, 0, true, "Hardware ASTC decoder not present"},
        {"rgba6x6.astc", Format::ASTC, 8, 8, PixelFormat::RGBA8, 0, PixelFormat::ASTC6x6, 0, true, "Hardware ASTC decoder not present"},
        {"rgba-mips.pvr", Format::PVR, 8, 8, PixelFormat::RGBA8, 4, PixelFormat::RGBA8, 4, false, ""},
        {"alpha8.pvr", Format::PVR, 8, 8, PixelFormat::RGBA8, 1, PixelFormat::RGBA8, 1, true, ""},
        {"pvrtc4-256.pvr", Format::PVR, 256, 256, PixelFormat::RGBA8, 9, PixelFormat::PVRTC4A, 9, false, ""},
        {"pvrtc2.pvr", Format::PVR, 16, 16, PixelFormat::RGBA8, 1, PixelFormat::PVRTC2A, 1, false, ""},
        {"rgba-mips-v3.pvr", Format::PVR, 8, 8, PixelFormat::RGBA8, 4, PixelFormat::RGBA8, 4, false, ""},
        {"no-levels-v3.pvr", Format::PVR, 8, 8, PixelFormat::RGBA8, 0, PixelFormat::RGBA8, 0, false, ""},
        {"alpha8-v3.pvr", Format::PVR, 8, 8, PixelFormat::RGBA8, 1, PixelFormat::RGBA8, 1, true, ""},
        {"etc1-v3.pvr", Format::PVR, 8, 8, PixelFormat::RGBA8, 1, PixelFormat::ETC1, 1, false, "Hardware ETC1 decoder not present"},
        {"pvrtc2-v3.pvr", Format::PVR, 16, 16, PixelFormat::RGBA8, 1, PixelFormat::PVRTC2A, 1, true, "Hardware PVR decoder not present"},
        {"astc-v3.pvr", Format::PVR, 8, 8, PixelFormat::RGBA8, 1, PixelFormat::ASTC4x4, 1, true, ""},
        {"etc1.pkm", Format::ETC1, 8, 8, PixelFormat::RGBA8, 0, PixelFormat::ETC1, 0, false, "Hardware ETC1 decoder not present"},
        {"etc1-6x5.pkm", Format::ETC1, 6, 5, PixelFormat::RGBA8, 0, PixelFormat::ETC1, 0, false, "Hardware ETC1 decoder not present"},
        {"etc2a.pkm", Format::ETC2, 8, 8, PixelFormat::RGBA8, 0, PixelFormat::ETC2A, 0, false, "Hardware ETC2 decoder not present"},
        {"etc1.ktx", Format::ETC1, 8, 8, PixelFormat::RGBA8, 0, PixelFormat::ETC1, 0, false, "Hardware ETC1 decoder not present"},
        {"etc2a.ktx", Format::ETC2, 8, 8, PixelFormat::RGBA8, 0, PixelFormat::ETC2A, 0, false, "Hardware ETC2 decoder not present"},
        {"atc.ktx", Format::ATITC, 8, 8, PixelFormat::RGBA8, 2, PixelFormat::ATC, 2, false, "Hardware ATITC decoder not present"},
        {"atci.ktx", Format::ATITC, 8, 8, PixelFormat::RGBA8, 1, PixelFormat::ATCI, 1, false, "Hardware ATITC decoder not present"},
        {"rgba.png.gz", Format::PNG, 8, 8, PixelFormat::RGBA8, 0, PixelFormat::RGBA8, 0, true, ""},
        {"rgba.png.ccz", Format::PNG, 8, 8, PixelFormat::RGBA8, 0, PixelFormat::RGBA8, 0, true, ""},
        {"rgba-mips.pvr.gz", Format::PVR, 8, 8, PixelFormat::RGBA8, 4, PixelFormat::RGBA8, 4, false, ""},
        {"etc1.pkm.ccz", Format::ETC1, 8, 8, PixelFormat::RGBA8, 0, PixelFormat::ETC1, 0, false, "Hardware ETC1 decoder not present"},
    };
    return cases;
}

TEST_F(ImageTest, EveryFixtureDecodesToItsFormatSizeAndLevelsOnBothPaths)
{
    for (const bool hardware : {false, true}) {
        ScopedGpuCapabilities gpu(hardware ? fullGpu() : softwareGpu());
        for (const FixtureCase& c : fixtureCases()) {
            SCOPED_TRACE(std::string(c.file) + (hardware ? " on a GPU that takes it" : " in software"));
            // Without this, a notice logged for an earlier row would satisfy or break the checks
            // of this one.
            log.clear();
            ImagePtr image;
            ASSERT_TRUE(image->initWithFullPath(imageFixturePath(c.file)));
            EXPECT_EQ(image->getFileType(), c.type);
            EXPECT_EQ(image->getWidth(), c.width);
            EXPECT_EQ(image->getHeight(), c.height);
            EXPECT_EQ(image->getPixelFormat(), hardware ? c.hardware : c.software);
            EXPECT_EQ(image->getNumberOfMipmaps(), hardware ? c.hardwareLevels : c.softwareLevels);
            EXPECT_EQ(image->hasPremultipliedAlpha(), c.premultiplied);
            const std::string notice = c.softwareNotice;
            // Notices about a missing hardware decoder belong to the software path only. The other
            // kind, the TGA suffix warning, does not depend on the GPU and is expected on both
            // paths.
            const bool hardwareNotice = notice.find("Hardware") != std::string::npos;
            if (notice.empty() || (hardware && hardwareNotice)) {
                EXPECT_FALSE(log.contains("Hardware")) << testing::PrintToString(log.texts());
            } else {
                EXPECT_TRUE(log.contains(notice)) << testing::PrintToString(log.texts());
            }
            // Stricter than the check above: a row without a notice must log nothing at all, on
            // either path.
            if (notice.empty()) {
                EXPECT_TRUE(log.empty()) << testing::PrintToString(log.texts());
            }
        }
    }
}

TEST_F(ImageTest, LosslessFilesDecodeToTheirPixelsWithAlphaPremultipliedAsColourTimesAlphaPlusOne)
{
    ScopedGpuCapabilities gpu(softwareGpu());
    const std::vector<uint8_t> base = readImageFixture("base.rgba");
    const std::vector<uint8_t> greyAlpha = readImageFixture("greyalpha.raw");
    std::vector<uint8_t> greyPremultiplied = greyAlpha;
    std::vector<uint8_t> grey;
    // The raw file holds grey and alpha in pairs. Only the grey byte is multiplied; the bare grey
    // values are collected as well, for the files that store no alpha.
    for (size_t i = 0; i < greyAlpha.size(); i += 2) {
        greyPremultiplied[i] = uint8_t(greyAlpha[i] * (greyAlpha[i + 1] + 1u) >> 8);
        grey.push_back(greyAlpha[i]);
    }
    // The BMP loads as RGBA8 although it carries no alpha, so its fourth byte is expected to be
    // 255.
    std::vector<uint8_t> opaque = base;
    for (size_t i = 3; i < opaque.size(); i += 4)
        opaque[i] = 255;
    struct Case {
        const char* file;
        std::vector<uint8_t> expected;
        int tolerance;
    };
    // Rows flagged as premultiplied in fixtureCases() are compared with multiplied colours, while
    // the TGA rows must keep their colours as stored. The JPEG rows get a wider tolerance because
    // their compression loses detail.
    const std::vector<Case> cases{
        {"rgba.png", premultipliedRgba(base), 0},
        {"rgba16.png", premultipliedRgba(base), 0},
        {"interlaced.png", premultipliedRgba(base), 0},
        {"rgba.png.ccz", premultipliedRgba(base), 0},
        {"palette.png", premultipliedRgba(readImageFixture("palette.rgba")), 0},
        {"rgb.png", dropAlpha(base), 0},
        {"greyalpha.png", greyPremultiplied, 0},
        {"grey.png", grey, 0},
        {"rgba.tga", base, 0},
        {"rle.tga", base, 0},
        {"grey.tga", grey, 0},
        {"rgb.bmp", opaque, 0},
        {"noalpha.webp", dropAlpha(base), 0},
        // libwebp rounds its own premultiplication.
        {"alpha.webp", premultipliedRgba(base), 1},
        {"rgb.jpg", dropAlpha(base), 8},
        {"progressive.jpg", dropAlpha(base), 8},
        {"grey.jpg", grey, 2},
    };
    for (const Case& c : cases) {
        ImagePtr image;
        ASSERT_TRUE(image->initWithFullPath(imageFixturePath(c.file))) << c.file;
        EXPECT_LE(largestDifference(imageBytes(*image.image), c.expected), c.tolerance) << c.file;
    }
}

TEST_F(ImageTest, AlphaOnlyPvrDataBecomesPremultipliedWhite)
{
    // Even a GPU that takes every format gets these files expanded to RGBA8.
    ScopedGpuCapabilities gpu(fullGpu());
    const std::vector<uint8_t> alpha = readImageFixture("alpha8.raw");
    std::vector<uint8_t> expected;
    // White multiplied by alpha is alpha itself, as in 255 * (100 + 1) >> 8 = 100, so each alpha
    // byte is expected four times over.
    for (uint8_t a : alpha)
        expected.insert(expected.end(), 4, a);
    for (const char* file : {"alpha8.pvr", "alpha8-v3.pvr"}) {
        ImagePtr image;
        ASSERT_TRUE(image->initWithFullPath(imageFixturePath(file))) << file;
        EXPECT_EQ(levelBytes(*image.image, 0), expected) << file;
        EXPECT_EQ(imageBytes(*image.image), expected) << file;
    }
}

// Both sides of the comparison run the same decoders, so this says nothing about their
// correctness. It checks what Image passes to them: where the payload starts, which kind it is and
// which size it has.
TEST_F(ImageTest, SoftwarePathsGiveWhatTheBlockDecodersGiveForThePayload)
{
    ScopedGpuCapabilities gpu(softwareGpu());
    auto etc = [](const std::vector<uint8_t>& payload, int32_t kind, uint32_t w, uint32_t h) {
        std::vector<uint8_t> out(size_t(w) * h * 4);
        ax::decode_etc_image(kind, payload.data(), out.data(), w, h);
        return out;
    };
    // Takes a bare pointer, unlike the lambda above, so that a case can start at a later level
    // inside the payload.
    auto atc = [](const uint8_t* payload, int32_t kind, int32_t w, int32_t h) {
        std::vector<uint8_t> out(size_t(w) * h * 4);
        ax::decode_atc_image(payload, out.data(), w, h, kind);
        return out;
    };
    const std::vector<uint8_t> etc1 = readImageFixture("etc1.payload");
    const std::vector<uint8_t> etc2a = readImageFixture("etc2a.payload");
    const std::vector<uint8_t> atcPayload = readImageFixture("atc.payload");
    struct Case {
        const char* file;
        int level;
        std::vector<uint8_t> expected;
    };
    // Level -1 compares the whole image, for files that list no levels. The second ATC level
    // starts at byte 32, after the four 8-byte blocks of the 8 x 8 level. The 6 x 5 file must come
    // out as 6 * 5 * 4 = 120 bytes, not at its padded size of 8 x 8.
    const std::vector<Case> cases{
        {"etc1.pkm", -1, etc(etc1, ax::kEtcRgb8, 8, 8)},
        {"etc1.ktx", -1, etc(etc1, ax::kEtcRgb8, 8, 8)},
        {"etc1-v3.pvr", 0, etc(etc1, ax::kEtcRgb8, 8, 8)},
        {"etc1-6x5.pkm", -1, etc(readImageFixture("etc1-6x5.payload"), ax::kEtcRgb8, 6, 5)},
        {"etc2a.pkm", -1, etc(etc2a, ax::kEtcRgba8, 8, 8)},
        {"etc2a.ktx", -1, etc(etc2a, ax::kEtcRgba8, 8, 8)},
        {"atc.ktx", 0, atc(atcPayload.data(), 1, 8, 8)},
        {"atc.ktx", 1, atc(atcPayload.data() + 32, 1, 4, 4)},
        {"atci.ktx", 0, atc(readImageFixture("atci.payload").data(), 5, 8, 8)},
    };
    for (const Case& c : cases) {
        ImagePtr image;
        ASSERT_TRUE(image->initWithFullPath(imageFixturePath(c.file))) << c.file;
        EXPECT_EQ(c.level < 0 ? imageBytes(*image.image) : levelBytes(*image.image, c.level), c.expected) << c.file << " " << c.level;
    }
}

TEST_F(ImageTest, PvrtcFileWithNineLevelsDecodesEveryLevelSeparatelyWithoutPvrtc)
{
    ScopedGpuCapabilities gpu(softwareGpu());
    const std::vector<uint8_t> file = readImageFixture("pvrtc4-256.pvr");
    ImagePtr image;
    ASSERT_TRUE(image->initWithImageData(file.data(), int64_t(file.size())));
    // Must hold before the loop, which indexes nine entries of the level list.
    ASSERT_EQ(image->getNumberOfMipmaps(), 9);
    // The levels follow the 52-byte version 2 header without gaps.
    size_t offset = 52;
    for (int level = 0; level < 9; ++level) {
        const int32_t side = 256 >> level;
        std::vector<uint8_t> expected(size_t(side) * side * 4);
        ax::decode_pvrtc_image(file.data() + offset, side, side, expected.data(), false);
        EXPECT_EQ(levelBytes(*image.image, level), expected) << level;
        // PVRTC stores at least 2 x 2 blocks of 8 bytes per level. Side 256 takes 64 * 64 * 8 =
        // 32768 bytes, while sides 8, 4, 2 and 1 take 32 each.
        offset += std::max(side / 4, 2) * std::max(side / 4, 2) * 8;
    }
    // The nine sizes must use up the file exactly; otherwise the offsets above would be comparing
    // the wrong bytes.
    EXPECT_EQ(offset, file.size());
    EXPECT_EQ(image->getData(), image->getMipmaps()[0].address);
}

// Loading by path keeps the file's buffer with its header, so the payload starts at offset 52.
// Loading from memory copies only the payload and starts at 0. The level addresses have to fit
// whichever buffer the image holds.
TEST_F(ImageTest, CompressedFilesTheGpuTakesKeepTheirBytesAdoptedOrCopied)
{
    ScopedGpuCapabilities gpu(fullGpu());
    const std::vector<uint8_t> file = readImageFixture("pvrtc4-256.pvr");
    ImagePtr adopted;
    ASSERT_TRUE(adopted->initWithFullPath(imageFixturePath("pvrtc4-256.pvr")));
    EXPECT_EQ(adopted->getHeaderOffset(), 52);
    EXPECT_EQ(adopted->getDataLen(), int64_t(file.size()));
    ImagePtr copied;
    ASSERT_TRUE(copied->initWithImageData(file.data(), int64_t(file.size())));
    EXPECT_EQ(copied->getHeaderOffset(), 0);
    EXPECT_EQ(copied->getMipmaps()[0].address, copied->getData());
    size_t offset = 52;
    for (int level = 0; level < 9; ++level) {
        const int32_t side = 256 >> level;
        const size_t size = size_t(std::max(side / 4, 2)) * std::max(side / 4, 2) * 8;
        const std::vector<uint8_t> expected(file.begin() + long(offset), file.begin() + long(offset + size));
        // Guards the test's own arithmetic: 2 x 2 blocks of 8 bytes are the smallest level.
        EXPECT_GE(size, 32u);
        EXPECT_EQ(adopted->getMipmaps()[level].address, adopted->getData() + offset) << level;
        EXPECT_EQ(levelBytes(*adopted.image, level), expected) << level;
        EXPECT_EQ(levelBytes(*copied.image, level), expected) << level;
        offset += size;
    }
    const std::vector<uint8_t> dds = readImageFixture("mips.dds");
    ImagePtr s3tc;
    ASSERT_TRUE(s3tc->initWithImageData(dds.data(), int64_t(dds.size())));
    // A DDS header takes 128 bytes with its magic, and all that follows, every level included,
    // must be kept unchanged.
    EXPECT_EQ(std::vector<uint8_t>(dds.begin() + 128, dds.end()), std::vector<uint8_t>(s3tc->getData(), s3tc->getData() + s3tc->getDataLen()));
}

// An ETC2 decoder also reads ETC1 blocks, so the payload can be handed over as it is under the
// ETC2 format. The empty log shows that the notice about a missing ETC1 decoder was not raised.
TEST_F(ImageTest, Etc1OnAGpuWithOnlyEtc2IsUploadedAsEtc2WithoutSoftwareDecoding)
{
    auto capabilities = softwareGpu();
    capabilities.etc2 = true;
    ScopedGpuCapabilities gpu(capabilities);
    ImagePtr image;
    ASSERT_TRUE(image->initWithFullPath(imageFixturePath("etc1.ktx")));
    EXPECT_EQ(image->getPixelFormat(), PixelFormat::ETC2);
    EXPECT_EQ(imageBytes(*image.image), readImageFixture("etc1.payload"));
    EXPECT_TRUE(log.empty());
}

TEST_F(ImageTest, PremultipliedFlagsOfCompressedDataFollowTheMask)
{
    ScopedGpuCapabilities gpu(fullGpu());
    struct Case {
        const char* file;
        uint32_t mask;
        bool expected;
    };
    // Each format answers to its own bit: ETC2 data ignores the PVR2 bit and the reverse. The last
    // row is premultiplied with no bit set, so its flag does not come from the mask.
    const std::vector<Case> cases{
        {"pvrtc4-256.pvr", Image::PVR2, true}, {"pvrtc4-256.pvr", Image::ASTC, false},
        {"etc2a.pkm", Image::ETC2, true},      {"etc2a.pkm", Image::PVR2, false},
        {"rgba4x4.astc", Image::ASTC, true},   {"rgba4x4.astc", 0, false},
        {"astc-v3.pvr", 0, false},             {"pvrtc2-v3.pvr", 0, true},
    };
    for (const Case& c : cases) {
        // Has to be in place before the load and replaces the fixture's mask for this case only.
        ScopedPremultipliedMask scoped(c.mask);
        ImagePtr image;
        ASSERT_TRUE(image->initWithFullPath(imageFixturePath(c.file))) << c.file;
        EXPECT_EQ(image->hasPremultipliedAlpha(), c.expected) << c.file << " mask " << c.mask;
    }
}

// Overwrites bytes in place and keeps the length, so offset plus replacement must fit inside the
// buffer. Taking the bytes by value leaves the loaded fixture untouched for the next case.
std::vector<uint8_t> patched(std::vector<uint8_t> bytes, size_t offset, std::vector<uint8_t> replacement)
{
    std::copy(replacement.begin(), replacement.end(), bytes.begin() + long(offset));
    return bytes;
}

// The count must not exceed the size, or the unsigned subtraction wraps to a huge length.
std::vector<uint8_t> cut(std::vector<uint8_t> bytes, size_t count)
{
    bytes.resize(bytes.size() - count);
    return bytes;
}

std::vector<uint8_t> le32(uint32_t value)
{
    std::vector<uint8_t> out;
    putLe32(out, value);
    return out;
}

TEST_F(ImageTest, MalformedContainersAreRefusedWithTheirLine)
{
    ScopedGpuCapabilities gpu(softwareGpu());
    const auto pvr3 = readImageFixture("rgba-mips-v3.pvr");
    const auto dds = readImageFixture("mips.dds");
    const auto pkm = readImageFixture("etc1.pkm");
    const auto ktx = readImageFixture("etc1.ktx");
    const auto astc = readImageFixture("rgba4x4.astc");
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* line;
    };
    // Each patch hits one header field. In PVR v3, byte 8 is the pixel format and 48 the metadata
    // size. In DDS, byte 16 is the width, so 64 makes level 0 outgrow the file, and 84 is the
    // four-character code. In KTX, byte 60 is the key-value size, and the level size comes after
    // the 64-byte header and 8 bytes of that data. An empty line means that only the refusal is
    // checked.
    const std::vector<Case> cases{
        {"four bytes", {1, 2, 3, 4}, "unsupported image format!"},
        {"ASTC with a 3x3 footprint", patched(astc, 4, {3, 3}), "The ASTC block with and height should be >= 4"},
        {"ASTC missing its last block", cut(astc, 1), "ASTC data holds"},
        {"PVR v3 whose metadata runs past the end", patched(pvr3, 48, le32(1u << 30)), "PVR metadata runs past"},
        {"PVR v3 missing part of its last level", cut(pvr3, 1), "PVR level 3 reaches past the end"},
        {"PVR v3 with an unknown pixel format", patched(pvr3, 8, {0x55, 0, 0, 0, 0, 0, 0, 0}),
         "Unsupported PVR Pixel Format: 0x0000000000000055"},
        {"PVR v3 with DXT data", patched(pvr3, 8, {7, 0, 0, 0, 0, 0, 0, 0}), "Unsupported PVR Pixel Format: 0x0000000000000007"},
        {"DDS shorter than its header", std::vector<uint8_t>(dds.begin(), dds.begin() + 127), "DDS file is shorter than its header"},
        {"DDS declaring more levels than it holds", patched(dds, 16, le32(64)), "reaches past the end"},
        {"DDS with another four-character code", patched(dds, 84, {'A', 'T', 'I', '2'}), "not DXT1, DXT3 or DXT5"},
        {"PKM missing a block", cut(pkm, 1), "ETC data holds 31 bytes where 8 x 8 needs 32"},
        {"KTX whose key-value data runs past the end", patched(ktx, 60, le32(4096)), "KTX key-value data runs past"},
        {"KTX whose level is shorter than its size", patched(ktx, 64 + 8, le32(16)), "ETC data holds 16 bytes"},
        {"gzip around corrupt data", readImageFixture("corrupt.png.gz"), ""},
        // The chunk is skipped, not allocated; the file then ends inside it.
        {"PNG text chunk declaring 1.9 GiB", [] {
             auto png = readImageFixture("rgba.png");
             // The first four bytes are the chunk's big-endian length, 0x72727225; only three
             // bytes of its data follow the type.
             const std::vector<uint8_t> chunk{0x72, 0x72, 0x72, 0x25, 't', 'E', 'X', 't', 'k', 0, 'v'};
             // Byte 33 is the first chunk boundary after the 8-byte signature and the 25-byte IHDR
             // chunk.
             png.insert(png.begin() + 33, chunk.begin(), chunk.end());
             return png;
         }(),
         ""},
    };
    for (const Case& c : cases) {
        log.clear();
        ImagePtr image;
        EXPECT_FALSE(image->initWithImageData(c.bytes.data(), int64_t(c.bytes.size()))) << c.name;
        // A refused load must not leave a partly filled buffer behind.
        EXPECT_EQ(image->getData(), nullptr) << c.name;
        if (*c.line) {
            EXPECT_TRUE(log.contains(c.line)) << c.name << ": " << testing::PrintToString(log.texts());
        }
    }
}

TEST_F(ImageTest, ContainersThatDeclareLevelsLooselyAreReadToWhatTheyHold)
{
    ScopedGpuCapabilities gpu(softwareGpu());
    const auto pvr2 = readImageFixture("rgba-mips.pvr");
    const auto dxt1 = readImageFixture("dxt1.dds");
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int32_t levels;
    };
    // Unlike PVR v3, a cut PVR v2 file loads with the levels that are whole: one byte short leaves
    // 3 of 4. Byte 20 holds its data length; 256 is just the 8 * 8 * 4 bytes of level 0, so one
    // level remains, while a length beyond the file is limited to what is there. Byte 28 of a DDS
    // is the mip count, and 0 counts as one level.
    const std::vector<Case> cases{
        {"PVR v2 cut inside its last level", cut(pvr2, 1), 3},
        {"PVR v2 whose data length exceeds the file", patched(pvr2, 20, le32(1u << 31)), 4},
        {"PVR v2 whose data length ends after level 0", patched(pvr2, 20, le32(256)), 1},
        {"DDS with mip count 0", patched(dxt1, 28, le32(0)), 1},
    };
    for (const Case& c : cases) {
        ImagePtr image;
        ASSERT_TRUE(image->initWithImageData(c.bytes.data(), int64_t(c.bytes.size()))) << c.name;
        EXPECT_EQ(image->getNumberOfMipmaps(), c.levels) << c.name;
    }
}

TEST_F(ImageTest, ImagesLargerThanTheGpuTakesAreRefusedBeforeAnyDecoding)
{
    // Each fixture has a side longer than 4, the smallest being 6 x 5, so the whole table must be
    // refused.
    ScopedGpuCapabilities gpu(softwareGpu(4));
    for (const FixtureCase& c : fixtureCases()) {
        log.clear();
        ImagePtr image;
        EXPECT_FALSE(image->initWithFullPath(imageFixturePath(c.file))) << c.file;
        EXPECT_TRUE(log.contains("is not a texture size (1 to 4)")) << c.file << ": " << testing::PrintToString(log.texts());
        // The size check has to come before the decoder is chosen, or an oversized file would cost
        // a full decode first.
        EXPECT_FALSE(log.contains("Using software decoder")) << c.file;
    }
}

// The same data is loaded under two limits. Under the small one only the refusal is checked; under
// the large one the logged line proves that inflation finished and format detection was reached.
TEST_F(ImageTest, InflationIsCappedByTheTextureSizeLimit)
{
    const auto bomb = readImageFixture("bomb.gz");
    {
        ScopedGpuCapabilities gpu(softwareGpu(16));
        ImagePtr image;
        EXPECT_FALSE(image->initWithImageData(bomb.data(), int64_t(bomb.size())));
    }
    // With room for it the same data inflates and is then no image.
    ScopedGpuCapabilities gpu(softwareGpu(2048));
    // Drops what the first load logged, so that the line checked below can only come from the
    // second.
    log.clear();
    ImagePtr image;
    EXPECT_FALSE(image->initWithImageData(bomb.data(), int64_t(bomb.size())));
    EXPECT_TRUE(log.contains("unsupported image format!"));
}

TEST_F(ImageTest, RgbaPixelsAreCopiedAtTheirSize)
{
    // Four bytes more than 2 x 2 RGBA texels need: the image must take 16 and ignore the rest.
    const std::vector<uint8_t> pixels(20, 0x7F);
    ImagePtr empty;
    // A width of zero is refused even though the buffer holds data.
    EXPECT_FALSE(empty->initWithRgbaPixels(pixels.data(), 20, 0, 2, 8, false));
    ImagePtr image;
    ASSERT_TRUE(image->initWithRgbaPixels(pixels.data(), 20, 2, 2, 8, true));
    EXPECT_EQ(image->getDataLen(), 16);
    EXPECT_EQ(image->getPixelFormat(), PixelFormat::RGBA8);
    EXPECT_TRUE(image->hasPremultipliedAlpha());
    EXPECT_FALSE(image->isCompressed());
    EXPECT_EQ(imageBytes(*image.image), std::vector<uint8_t>(16, 0x7F));
}

// Every cut of a fixture's first bytes and random changes to its header and body must fail or
// decode cleanly; the sanitizers watch for reads past the data.
TEST_F(ImageTest, CutAndMutatedFixturesFailCleanly)
{
    // The fixed seed repeats the same mutations on every run. All rows draw from one sequence, so
    // inserting a row changes the mutations of those after it.
    std::mt19937 random(16);
    for (const bool hardware : {false, true}) {
        // The limit of 512 lets the largest fixture, 256 x 256, load while keeping mutated
        // dimensions from asking for huge buffers.
        ScopedGpuCapabilities gpu(hardware ? fullGpu(512) : softwareGpu(512));
        for (const FixtureCase& c : fixtureCases()) {
            const std::vector<uint8_t> file = readImageFixture(c.file);
            // The uncut file is the reference for every prefix that still decodes.
            ImagePtr whole;
            ASSERT_TRUE(whole->initWithImageData(file.data(), int64_t(file.size()))) << c.file;
            const std::vector<uint8_t> wholePixels(whole->getData(), whole->getData() + whole->getDataLen());
            // These decoders fill what a cut file lacks (a JPEG warns, stb_image reads zeros, a run-length
            // TGA leaves the rest unset): the image keeps its geometry, not its pixels.
            const bool fillsMissingPixels =
                c.type == Format::JPG || c.type == Format::BMP || std::string_view(c.file) == "rle.tga";
            // Stops short of the full length, so each prefix really lacks something. The first 200
            // bytes cover the headers, where the length checks matter, without trying every cut of
            // a large file.
            for (size_t length = 0; length < std::min<size_t>(file.size(), 200); ++length) {
                std::vector<uint8_t> prefix(file.begin(), file.begin() + long(length));
                ImagePtr image;
                // The empty prefix goes in as a null pointer with size 0, which must be refused or
                // handled like any other input. Refusal is a valid outcome for a prefix, so the
                // loop just moves on.
                if (!image->initWithImageData(prefix.empty() ? nullptr : prefix.data(), int64_t(prefix.size())))
                    continue;
                EXPECT_EQ(image->getWidth(), whole->getWidth()) << c.file << " cut to " << length;
                EXPECT_EQ(image->getHeight(), whole->getHeight()) << c.file << " cut to " << length;
                EXPECT_EQ(image->getPixelFormat(), whole->getPixelFormat()) << c.file << " cut to " << length;
                EXPECT_EQ(image->getDataLen(), whole->getDataLen()) << c.file << " cut to " << length;
                // Any other cut file decodes only when the cut lost nothing the image needs (a trailing chunk).
                if (!fillsMissingPixels) {
                    EXPECT_EQ(std::vector<uint8_t>(image->getData(), image->getData() + image->getDataLen()), wholePixels)
                        << c.file << " cut to " << length;
                }
            }
            for (int mutation = 0; mutation < 40; ++mutation) {
                std::vector<uint8_t> bytes = file;
                const int changes = 1 + int(random() % 4);
                for (int i = 0; i < changes; ++i) {
                    // About half of the changes aim at the first 132 bytes. Spread evenly over
                    // pvrtc4-256.pvr, with 43828 bytes, a change would hit the 52-byte header only
                    // about once in 840 tries.
                    const size_t span = random() % 2 ? std::min<size_t>(bytes.size(), 132) : bytes.size();
                    bytes[random() % span] = uint8_t(random());
                }
                ImagePtr image;
                // A changed file may load or be refused, and its pixels are not compared; a load
                // that succeeds must at least hold data.
                if (image->initWithImageData(bytes.data(), int64_t(bytes.size()))) {
                    EXPECT_GT(image->getDataLen(), 0) << c.file;
                }
            }
        }
    }
}

}
