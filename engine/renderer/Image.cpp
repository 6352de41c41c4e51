/*
 * Turns an encoded image from a file or memory, or raw RGBA bytes, into pixel data ready for
 * upload. For encoded input, decodeImageData clears the old state, strips one CCZ or gzip layer
 * and lets decodeInput pick a decoder by signature. GPU capabilities then decide whether
 * compressed blocks stay as stored or are expanded to RGBA8 in software. The decoders share the
 * image's members, which hold either one buffer with level pointers into it or one allocation per
 * level. levelsAllocatedSeparately records which, and freeData depends on it.
 */
#include "renderer/Image.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/Configuration.h"
#include "base/Log.h"
#include "base/PvrFormatTables.h"
#include "base/ZipUtils.h"
#include "platform/FileUtils.h"
#include "renderer/decoders/AstcDecompressJobManager.h"
#include "renderer/decoders/AtitcDecoder.h"
#include "renderer/decoders/EtcDecoder.h"
#include "renderer/decoders/LibraryDecoders.h"
#include "renderer/LittleEndian.h"
#include "renderer/PixelFormatUtils.h"
#include "renderer/decoders/PvrtcDecoder.h"
#include "renderer/decoders/S3tcDecoder.h"
#include "renderer/decoders/TgaReader.h"

namespace ax {

namespace {

using backend::PixelFormat;
using backend::PixelFormatDescriptor;
using backend::PixelFormatUtils::getFormatDescriptor;
using littleendian::load16;
using littleendian::load32;
using librarydecoders::checkDimensions;
using librarydecoders::DecodedPixels;

// Process-wide and read while an image is decoded, so a later change leaves images already loaded
// as they are.
uint32_t compressedPremultipliedMask = Image::SEPARATE_ALPHA;
// While this is set, currentCapabilities takes the override and does not query Configuration.
bool capabilityOverrideSet = false;
Image::GpuCapabilities capabilityOverride;

// Until the GPU was asked; also the ceiling, so that every level's length fits the 32-bit field.
constexpr int32_t kLargestTextureSize = 16384;
// Room for a container's header, metadata and mip tail beyond the largest level.
constexpr int64_t kWrapperHeaderAllowance = int64_t(64) << 10;

// These sizes are the least lengths the format checks ask for and, except for TGA, the base from
// which payload offsets are counted.
constexpr int64_t kPvrHeaderSize = 52;
constexpr int64_t kPkmHeaderSize = 16;
constexpr int64_t kKtxHeaderSize = 64;
constexpr int64_t kDdsHeaderSize = 128;
constexpr int64_t kAstcHeaderSize = 16;
constexpr int64_t kTgaHeaderSize = 18;

constexpr uint8_t kPngSignature[8]{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
constexpr uint8_t kPvrV3Version[4]{0x50, 0x56, 0x52, 0x03};
constexpr uint32_t kPvrV3PremultipliedFlag = 2;
constexpr uint32_t kPvrV2Bgra8 = 0x1A;
constexpr uint32_t kPvrV2Alpha8 = 0x1B;
constexpr uint64_t kPvrV3Alpha8 = pvrV3ChannelKey("a", 8);
constexpr uint64_t kPvrV3Bgra8 = pvrV3ChannelKey("bgra", 8, 8, 8, 8);

// Compared with the internal format, the 32-bit field at byte 28 of a KTX header.
constexpr uint32_t kGlAtcRgb = 35986;
constexpr uint32_t kGlAtcExplicitAlpha = 35987;
constexpr uint32_t kGlAtcInterpolatedAlpha = 34798;
constexpr uint32_t kGlEtc1Rgb8 = 36196;
constexpr uint32_t kGlEtc2Rgb8 = 37492;
constexpr uint32_t kGlEtc2Rgba8 = 37496;

bool bytesAre(const uint8_t* data, int64_t length, int64_t offset, const void* expected, size_t count)
{
    // The length is tested first, so memcmp is not reached when the range would leave the data:
    // four bytes at offset 44 need a length of at least 48.
    return length >= offset + int64_t(count) && std::memcmp(data + offset, expected, count) == 0;
}

uint32_t load24(const uint8_t* p)
{
    // ASTC headers store their sides as three little-endian bytes: 00 01 00 reads as 256.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
}

uint32_t loadBigEndian32(const uint8_t* p)
{
    // Without the casts each byte would be promoted to signed int, and a first byte of 0x80 or
    // more would be shifted into the sign bit.
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

bool isPowerOfTwo(uint32_t value)
{
    // Subtracting one and masking clears the lowest set bit: 64 & 63 leaves 0, while 96 & 95
    // leaves 64. Zero would pass that test and is excluded separately.
    return value != 0 && (value & (value - 1)) == 0;
}

int64_t ceilDivide(int64_t value, int64_t divisor)
{
    // Counts a partly covered block as a whole one: 5 pixels in blocks of 4 give (5 + 3) / 4 = 2.
    // The value must not be negative and the divisor must be positive.
    return (value + divisor - 1) / divisor;
}

// Bytes of one level of a block format, or of an uncompressed one (blocks of one pixel).
int64_t levelSize(const PixelFormatDescriptor& format, uint32_t width, uint32_t height)
{
    // A format can demand a minimum number of blocks however small the level is. With 4 x 4 blocks
    // of 8 bytes and a minimum of 2 x 2 blocks, a 1 x 1 level takes 2 * 2 * 8 = 32 bytes instead
    // of 8.
    const int64_t across = std::max<int64_t>(ceilDivide(width, format.blockWidth), format.minBlocksX);
    const int64_t down = std::max<int64_t>(ceilDivide(height, format.blockHeight), format.minBlocksY);
    return across * down * format.bytesPerBlock;
}

uint32_t nextLevelSide(uint32_t side)
{
    // Sides halve, round down and stop at 1, so 8 x 2 is followed by 4 x 1, 2 x 1 and 1 x 1.
    return std::max(side >> 1, 1u);
}

bool isPvrtc(PixelFormat format)
{
    // Relies on the enum listing the PVRTC formats first; another format inserted before PVRTC2A
    // would be taken for PVRTC.
    return format <= PixelFormat::PVRTC2A;
}

bool isAstc(PixelFormat format)
{
    return format >= PixelFormat::ASTC4x4 && format <= PixelFormat::ASTC12x12;
}

struct AstcFootprint {
    uint8_t width;
    uint8_t height;
};

// The order must match the enum from ASTC4x4 to ASTC12x12, because both lookups below convert
// between table index and enum value by plain arithmetic.
constexpr AstcFootprint kAstcFootprints[]{{4, 4}, {5, 4}, {5, 5}, {6, 5}, {6, 6}, {8, 5}, {8, 6},
                                          {8, 8}, {10, 5}, {10, 6}, {10, 8}, {10, 10}, {12, 10}, {12, 12}};

AstcFootprint astcFootprint(PixelFormat format)
{
    // The format must satisfy isAstc; another value would index outside the table.
    return kAstcFootprints[uint32_t(format) - uint32_t(PixelFormat::ASTC4x4)];
}

PixelFormat astcFormatFor(uint32_t blockWidth, uint32_t blockHeight)
{
    // For example, 6 x 6 is found at index 4 and becomes ASTC4x4 + 4. A footprint that is not
    // listed gives NONE, which decodeAstc refuses when the GPU is to read the blocks.
    for (size_t i = 0; i < std::size(kAstcFootprints); ++i)
        if (kAstcFootprints[i].width == blockWidth && kAstcFootprints[i].height == blockHeight)
            return PixelFormat(uint32_t(PixelFormat::ASTC4x4) + i);
    return PixelFormat::NONE;
}

Image::Format ktxFormat(uint32_t internalFormat)
{
    switch (internalFormat) {
    case kGlAtcRgb:
    case kGlAtcExplicitAlpha:
    case kGlAtcInterpolatedAlpha:
        return Image::Format::ATITC;
    case kGlEtc1Rgb8:
        return Image::Format::ETC1;
    case kGlEtc2Rgb8:
    case kGlEtc2Rgba8:
        return Image::Format::ETC2;
    // A KTX file with another internal format counts as unknown, so decodeInput ends up trying it
    // as TGA.
    default:
        return Image::Format::UNKNOWN;
    }
}

// Decides from the raw key whether a version 3 format may be looked up at all. Formats that
// chooseUploadFormat passes through unchanged have no software fallback, so keys tied to a GPU
// feature must be refused here when that feature is missing.
bool pvrV3KeyAccepted(uint64_t key, const Image::GpuCapabilities& capabilities)
{
    if (key == 7 || key == 9 || key == 11)
        return capabilities.s3tc;
    if (key == 22 || key == 23)
        return capabilities.etc2;
    // Has to come before the last test, whose key > 0xFF would accept this channel key whatever
    // the GPU supports.
    if (key == kPvrV3Bgra8)
        return capabilities.bgra8888;
    return key <= 3 || key == 6 || (key >= 27 && key <= 40) || key > 0xFF;
}

// Alpha-only data would read as opaque grey; as RGBA8 each pixel is (a, a, a, a), premultiplied white.
uint8_t* expandAlpha8(const uint8_t* source, uint32_t width, uint32_t height)
{
    const size_t count = size_t(width) * height;
    auto* pixels = static_cast<uint8_t*>(std::malloc(count * 4));
    if (!pixels)
        return nullptr;
    for (size_t i = 0; i < count; ++i)
        std::memset(pixels + i * 4, source[i], 4);
    return pixels;
}

uint8_t* allocateRgba(uint32_t width, uint32_t height)
{
    // Uses malloc because freeData releases pixels with std::free; new[] would not match.
    return static_cast<uint8_t*>(std::malloc(size_t(width) * height * 4));
}

}

// One level walk through a PVR payload.
struct Image::PvrLevelPlan {
    // Both bounds are byte offsets from the start of the input, not of the payload, and the end is
    // exclusive.
    int64_t payloadOffset;
    int64_t payloadEnd;
    // An upper bound that must not exceed kMaxMipmaps, since the walk fills fixed arrays of that
    // size.
    int32_t levelCount;
    // Version 2 takes levels while the data lasts; version 3 declares them, and all must fit.
    bool levelsFromDataLength;
    // Read for PVRTC levels only; the ETC1 branch logs its notice regardless.
    bool noticeSoftwareDecode;
    uint32_t width;
    uint32_t height;
    // The format of the bytes in the file. It can differ from pixelFormat, which names what will
    // be uploaded, and a difference with RGBA8 as the target triggers software decoding.
    PixelFormat stored;
    // Forces the expansion by expandAlpha8, whatever the GPU supports.
    bool alphaOnly;
};

Image::Image() = default;

Image::~Image()
{
    freeData();
}

bool Image::initWithImageFile(std::string_view path)
{
    return initWithFullPath(FileUtils::getInstance()->fullPathForFilename(path));
}

bool Image::initWithFullPath(std::string_view fullPath)
{
    filePath = fullPath;
    if (filePath.empty())
        return false;
    Data file = FileUtils::getInstance()->getDataFromFile(filePath);
    if (file.isNull())
        return false;
    int64_t size = 0;
    uint8_t* bytes = file.takeBuffer(&size);
    // Passing true hands the buffer over: decodeImageData keeps it as the image's data or frees
    // it, on failure as well.
    return decodeImageData(bytes, size, true);
}

bool Image::initWithImageData(const uint8_t* bytes, int64_t length)
{
    // Dropping const is tolerable because bytes that are not owned are not written: inflateCcz
    // works on a scratch copy where unpacking would change them.
    return decodeImageData(const_cast<uint8_t*>(bytes), length, false);
}

bool Image::initWithRgbaPixels(const uint8_t* pixels, int64_t, int32_t pixelsWide, int32_t pixelsHigh, int32_t, bool premultipliedAlpha)
{
    freeData();
    if (!pixels || pixelsWide <= 0 || pixelsHigh <= 0)
        return false;
    // Widened before multiplying so that large sides do not overflow int. An image of 2 x 3 pixels
    // copies 2 * 3 * 4 = 24 bytes.
    const int64_t length = int64_t(pixelsWide) * pixelsHigh * 4;
    auto* copy = static_cast<uint8_t*>(std::malloc(size_t(length)));
    if (!copy)
        return false;
    std::memcpy(copy, pixels, size_t(length));
    width = pixelsWide;
    height = pixelsHigh;
    premultiplied = premultipliedAlpha;
    adoptPixels(copy, length, PixelFormat::RGBA8);
    return true;
}

// Looks at signatures and minimum lengths only; whether the rest of the data is valid is left to
// the decoders. The first match wins, and data without a match is reported as unknown rather than
// as TGA, which has no signature to test here.
Image::Format Image::detectFormat(const uint8_t* bytes, int64_t length)
{
    if (!bytes || length <= 0)
        return Format::UNKNOWN;
    if (length >= 9 && bytesAre(bytes, length, 0, kPngSignature, 8))
        return Format::PNG;
    if (length >= 5 && bytes[0] == 0xFF && bytes[1] == 0xD8)
        return Format::JPG;
    if (length >= 55 && bytesAre(bytes, length, 0, "BM", 2))
        return Format::BMP;
    if (length >= 13 && bytesAre(bytes, length, 0, "RIFF", 4) && bytesAre(bytes, length, 8, "WEBP", 4))
        return Format::WEBP;
    // Version 2 carries its tag near the end of the 52-byte header, version 3 at the very start.
    // The length test lets both PVR decoders read the full header.
    if (length >= kPvrHeaderSize && (bytesAre(bytes, length, 44, "PVR!", 4) || bytesAre(bytes, length, 0, kPvrV3Version, 4)))
        return Format::PVR;
    if (length >= kPkmHeaderSize && pkm_is_etc1(bytes))
        return Format::ETC1;
    if (length >= kPkmHeaderSize && pkm_is_etc2(bytes))
        return Format::ETC2;
    // Matches without asking for a whole header; decodeS3tc checks that length itself and logs the
    // failure.
    if (bytesAre(bytes, length, 0, "DDS", 3))
        return Format::S3TC;
    // The upper half of the fourth byte is masked off, so 0x5C and 0x0C both match.
    if (length >= 4 && bytes[0] == 0x13 && bytes[1] == 0xAB && bytes[2] == 0xA1 && (bytes[3] & 0x0F) == 0x0C)
        return Format::ASTC;
    // The comparison starts at the second byte. Demanding the full 64 bytes lets the KTX decoders
    // read header fields up to the one at offset 60 without further checks.
    if (length >= kKtxHeaderSize && bytesAre(bytes, length, 1, "KTX 11", 6))
        return ktxFormat(load32(bytes + 28));
    return Format::UNKNOWN;
}

bool Image::isCompressed() const
{
    // Relies on the enum placing the compressed formats before RGBA8 and the uncompressed ones
    // from there on.
    return uint32_t(pixelFormat) < uint32_t(PixelFormat::RGBA8);
}

void Image::setCompressedFormatsPremultiplied(uint32_t mask, bool enabled)
{
    if (enabled)
        compressedPremultipliedMask |= mask;
    else
        compressedPremultipliedMask &= ~mask;
}

bool Image::areCompressedFormatsPremultiplied(uint32_t mask)
{
    // One shared bit is enough: asking for two formats at once returns true when either of them is
    // enabled.
    return (compressedPremultipliedMask & mask) != 0;
}

uint32_t Image::getCompressedFormatsPremultiplied()
{
    return compressedPremultipliedMask;
}

void Image::setCapabilityOverride(const GpuCapabilities* capabilities)
{
    // Null ends the override and brings Configuration back. The struct is copied, so the caller's
    // object need not outlive the call.
    capabilityOverrideSet = capabilities != nullptr;
    if (capabilities)
        capabilityOverride = *capabilities;
}

Image::GpuCapabilities Image::currentCapabilities()
{
    GpuCapabilities capabilities = capabilityOverride;
    if (!capabilityOverrideSet) {
        const Configuration* configuration = Configuration::getInstance();
        capabilities.pvrtc = configuration->supportsPVRTC();
        capabilities.etc1 = configuration->supportsETC1();
        capabilities.etc2 = configuration->supportsETC2();
        capabilities.s3tc = configuration->supportsS3TC();
        capabilities.atitc = configuration->supportsATITC();
        capabilities.astc = configuration->supportsASTC();
        capabilities.npot = configuration->supportsNPOT();
        capabilities.bgra8888 = configuration->supportsBGRA8888();
        capabilities.maxTextureSize = configuration->getValue("max_texture_size").asInt();
    }
    // Applies to an override too. Because of this ceiling the largest RGBA8 level is 16384 * 16384
    // * 4 = 1,073,741,824 bytes, which still fits a signed 32-bit length.
    if (capabilities.maxTextureSize <= 0 || capabilities.maxTextureSize > kLargestTextureSize)
        capabilities.maxTextureSize = kLargestTextureSize;
    return capabilities;
}

// Maps a stored format to the one handed to the GPU. RGBA8 in place of a compressed format tells
// the PVR path to decode in software.
PixelFormat Image::chooseUploadFormat(PixelFormat format, const GpuCapabilities& capabilities)
{
    if (isPvrtc(format))
        return capabilities.pvrtc ? format : PixelFormat::RGBA8;
    if (format == PixelFormat::ETC1) {
        if (capabilities.etc1)
            return format;
        // ETC2 hardware reads ETC1 blocks unchanged, so relabelling the data is enough and nothing
        // is decoded.
        return capabilities.etc2 ? PixelFormat::ETC2 : PixelFormat::RGBA8;
    }
    if (isAstc(format))
        return capabilities.astc ? format : PixelFormat::RGBA8;
    // Formats without a fallback come back as they are, even when the GPU lacks them; callers have
    // to rule those out beforehand.
    return format;
}

// Common path of the file and memory loaders. With ownsData set it is responsible for the buffer
// from the first line on, so even the early return frees it.
bool Image::decodeImageData(uint8_t* bytes, int64_t length, bool ownsData)
{
    freeData();
    if (!bytes || length <= 0) {
        if (ownsData)
            std::free(bytes);
        return false;
    }
    const GpuCapabilities capabilities = currentCapabilities();
    Input input{bytes, length, ownsData};
    const bool decoded = unwrap(input, capabilities) && decodeInput(input, capabilities);
    // setPayload may have kept the input as the image's data, in which case it must survive. This
    // comparison has to run before freeData, which resets data to null: afterwards a kept buffer
    // would no longer be recognised and would be freed twice.
    if (input.owned && input.bytes != data)
        std::free(input.bytes);
    // A decoder can fail after setting sizes, levels or flags, so the partial state is dropped
    // here for all of them.
    if (!decoded)
        freeData();
    return decoded;
}

// Replaces the input with its unpacked content when it is a CCZ or gzip container. One layer is
// removed, with no loop for nested ones. On failure the input is left in place for decodeImageData
// to release.
bool Image::unwrap(Input& input, const GpuCapabilities& capabilities)
{
    const int64_t side = capabilities.maxTextureSize;
    // Bounds the output by what the largest texture could need in RGBA8. With a side of 4096 that
    // is 67,108,864 + 65,536 = 67,174,400 bytes, unless the general inflate limit is lower.
    const int64_t limit = std::min(ZipUtils::kAssetInflateLimit, side * side * 4 + kWrapperHeaderAllowance);
    uint8_t* inflated = nullptr;
    int64_t inflatedLength = 0;
    if (ZipUtils::isCCZBuffer(input.bytes, input.length)) {
        inflatedLength = inflateCcz(input, limit, &inflated);
        if (inflatedLength < 0)
            return false;
    } else if (ZipUtils::isGZipBuffer(input.bytes, input.length)) {
        inflatedLength = ZipUtils::inflateMemory(input.bytes, input.length, &inflated, limit);
        if (inflatedLength <= 0)
            return false;
    } else {
        // Data in neither container is decoded as it stands, with its ownership unchanged.
        return true;
    }
    // The packed bytes are no longer needed; the new input owns the inflated buffer, even if the
    // original belonged to the caller.
    if (input.owned)
        std::free(input.bytes);
    input = Input{inflated, inflatedLength, true};
    return true;
}

// Returns the unpacked length, or a negative value on failure. The size limit is applied twice: to
// the length in the header, where it is readable, and to the actual result.
int64_t Image::inflateCcz(const Input& input, int64_t limit, uint8_t** inflated)
{
    // A protected header's length is scrambled until the container is unpacked.
    const bool isProtected = input.bytes[3] == 'p';
    // Refuses an oversized container before memory is spent on unpacking it. The length is a
    // big-endian field at byte 12.
    if (!isProtected && loadBigEndian32(input.bytes + 12) > limit) {
        logWarn("{}[Image] CCZ data unpacks to more than {} bytes\n", limit);
        return -1;
    }
    // A protected container is unscrambled in place, which the caller's bytes must not see.
    uint8_t* scratch = nullptr;
    // An owned buffer may be altered freely, so the extra copy is made just for protected data
    // that belongs to the caller.
    if (!input.owned && isProtected) {
        scratch = static_cast<uint8_t*>(std::malloc(size_t(input.length)));
        if (!scratch)
            return -1;
        std::memcpy(scratch, input.bytes, size_t(input.length));
    }
    const int64_t length = ZipUtils::inflateCCZBuffer(scratch ? scratch : input.bytes, input.length, inflated);
    std::free(scratch);
    // For a protected container this is the first point at which the size can be compared with the
    // limit. The buffer is freed here because unwrap returns without looking at it.
    if (length > limit) {
        logWarn("{}[Image] CCZ data unpacks to more than {} bytes\n", limit);
        std::free(*inflated);
        *inflated = nullptr;
        return -1;
    }
    return length;
}

bool Image::decodeInput(Input& input, const GpuCapabilities& capabilities)
{
    fileType = detectFormat(input.bytes, input.length);
    switch (fileType) {
    case Format::JPG:
        return decodeWithLibrary(librarydecoders::decodeJpeg, input, capabilities);
    case Format::PNG:
        return decodeWithLibrary(librarydecoders::decodePng, input, capabilities);
    case Format::BMP:
        return decodeWithLibrary(librarydecoders::decodeBmp, input, capabilities);
    case Format::WEBP:
        return decodeWithLibrary(librarydecoders::decodeWebp, input, capabilities);
    case Format::PVR:
        // A file without the version 2 tag makes the first decoder return false at once, and the
        // second gets its turn. The first also leaves no levels behind when it fails, because the
        // walk in decodePvrLevels starts from the current mipmapCount.
        return decodePvrV2(input, capabilities) || decodePvrV3(input, capabilities);
    case Format::ETC1:
        return decodeEtc1(input, capabilities);
    case Format::ETC2:
        return decodeEtc2(input, capabilities);
    case Format::S3TC:
        return decodeS3tc(input, capabilities);
    case Format::ATITC:
        return decodeAtitc(input, capabilities);
    case Format::ASTC:
        return decodeAstc(input, capabilities);
    default:
        // TGA is the last resort for unrecognised data; fileType stays UNKNOWN unless adoptTga
        // accepts the image.
        return decodeTga(input, capabilities);
    }
}

bool Image::decodeWithLibrary(LibraryDecoder decoder, const Input& input, const GpuCapabilities& capabilities)
{
    DecodedPixels pixels{};
    if (!decoder(input.bytes, size_t(input.length), capabilities.maxTextureSize, &pixels))
        return false;
    width = pixels.width;
    height = pixels.height;
    premultiplied = pixels.premultiplied;
    // The image takes over the decoder's buffer without copying, so it must come from malloc.
    adoptPixels(pixels.data, pixels.length, pixels.format);
    return true;
}

bool Image::decodeTga(const Input& input, const GpuCapabilities& capabilities)
{
    // The reader allocates the whole image from the header's size: refuse what no texture can take first.
    const bool takenType = input.length >= kTgaHeaderSize && (input.bytes[2] == 2 || input.bytes[2] == 3 || input.bytes[2] == 10);
    if (takenType && !checkDimensions(load16(input.bytes + 12), load16(input.bytes + 14), capabilities.maxTextureSize))
        return false;
    // The reader takes a 32-bit length; a longer input would be cut short by the cast below.
    if (input.length > int64_t(UINT32_MAX)) {
        logWarn("{}unsupported image format!\n");
        return false;
    }
    TgaImage* tga = read_tga(input.bytes, uint32_t(input.length));
    // adoptTga settles the fate of the pixel buffer, keeping or freeing it, so afterwards just the
    // TgaImage struct remains to be freed.
    const bool decoded = tga && tga->status == kTgaOk && adoptTga(*tga);
    if (!tga || tga->status != kTgaOk)
        logWarn("{}unsupported image format!\n");
    std::free(tga);
    return decoded;
}

bool Image::adoptTga(TgaImage& tga)
{
    PixelFormat format = PixelFormat::NONE;
    if (tga.type == 2 || tga.type == 10) {
        // True colour maps by depth, so 15-bit data or other depths end as NONE and are refused.
        format = tga.pixelDepth == 16 ? PixelFormat::RGB5A1
                 : tga.pixelDepth == 24 ? PixelFormat::RGB8
                 : tga.pixelDepth == 32 ? PixelFormat::RGBA8
                                        : PixelFormat::NONE;
        if (format == PixelFormat::NONE)
            logWarn("{}Image WARNING: unsupported true color tga data pixel format. FILE: {}\n", filePath);
    } else if (tga.type == 3) {
        format = tga.pixelDepth == 8 ? PixelFormat::R8 : PixelFormat::NONE;
        if (format == PixelFormat::NONE)
            logWarn("{}Image WARNING: unsupported gray tga data pixel format. FILE: {}\n", filePath);
    }
    if (format == PixelFormat::NONE) {
        std::free(tga.imageData);
        return false;
    }
    width = tga.width;
    height = tga.height;
    // The depth is in bits, hence the division: 3 x 2 pixels at 24 bits take 3 * 24 * 2 / 8 = 18
    // bytes.
    adoptPixels(tga.imageData, int64_t(width) * tga.pixelDepth * height / 8, format);
    // Replaces the UNKNOWN that detectFormat reported, now that the content has proved to be TGA.
    fileType = Format::TGA;
    if (FileUtils::getFileExtension(filePath) != ".tga")
        logWarn("{}Image WARNING: the image file suffix is not tga, but parsed as a tga image file. FILE: {}\n", filePath);
    return true;
}

bool Image::decodePvrV2(Input& input, const GpuCapabilities& capabilities)
{
    const uint8_t* header = input.bytes;
    if (!bytesAre(header, input.length, 44, "PVR!", 4))
        return false;
    const uint32_t pvrHeight = load32(header + 4);
    const uint32_t pvrWidth = load32(header + 8);
    const uint32_t type = load32(header + 16) & 0xFF;
    if (!capabilities.npot && (!isPowerOfTwo(pvrWidth) || !isPowerOfTwo(pvrHeight)))
        return false;
    // BGRA has no software conversion here, so it is refused when the GPU cannot take it.
    const auto row = PvrV2FormatTable.find(type);
    if (row == PvrV2FormatTable.end() || (type == kPvrV2Bgra8 && !capabilities.bgra8888))
        return false;
    if (!checkDimensions(pvrWidth, pvrHeight, capabilities.maxTextureSize))
        return false;
    const bool alphaOnly = type == kPvrV2Alpha8;
    // Alpha-only data bypasses the choice, since expandAlpha8 turns it into RGBA8 on any GPU.
    pixelFormat = alphaOnly ? PixelFormat::RGBA8 : chooseUploadFormat(row->second, capabilities);
    if (getFormatDescriptor(pixelFormat).bitsPerPixel == 0)
        return false;
    premultiplied = alphaOnly || areCompressedFormatsPremultiplied(PVR2);
    // Trusts neither number alone: the length declared in the header is cut to the bytes that
    // follow the header.
    const int64_t dataLength = std::min<int64_t>(load32(header + 20), input.length - kPvrHeaderSize);
    const PvrLevelPlan plan{kPvrHeaderSize, kPvrHeaderSize + dataLength, kMaxMipmaps, true, false,
                            pvrWidth, pvrHeight, row->second, alphaOnly};
    if (decodePvrLevels(input, plan))
        return true;
    // Levels decoded before the failure are released here, and mipmapCount returns to 0 for the
    // version 3 attempt. The input buffer is not affected, because it is adopted in the last step,
    // which cannot fail for an owned buffer.
    freeData();
    return false;
}

bool Image::decodePvrV3(Input& input, const GpuCapabilities& capabilities)
{
    const uint8_t* header = input.bytes;
    if (input.length < kPvrHeaderSize)
        return false;
    if (!bytesAre(header, input.length, 0, kPvrV3Version, 4)) {
        logWarn("{}engine: WARNING: pvr file version mismatch\n");
        return false;
    }
    const uint64_t key = littleendian::load64(header + 8);
    // A refused key takes the same path as one missing from the table, so both end in the warning
    // below.
    const auto row = pvrV3KeyAccepted(key, capabilities) ? PvrV3FormatTable.find(key) : PvrV3FormatTable.end();
    const bool alphaOnly = key == kPvrV3Alpha8;
    if (row != PvrV3FormatTable.end())
        pixelFormat = alphaOnly ? PixelFormat::RGBA8 : chooseUploadFormat(row->second, capabilities);
    if (row == PvrV3FormatTable.end() || getFormatDescriptor(pixelFormat).bitsPerPixel == 0) {
        logWarn("{}engine:WARNING: Unsupported PVR Pixel Format: 0x{:016X}. Re-encode it with a OpenGL pixel format variant\n", key);
        pixelFormat = PixelFormat::NONE;
        return false;
    }
    const uint32_t pvrHeight = load32(header + 24);
    const uint32_t pvrWidth = load32(header + 28);
    // Read as signed, so a count with the top bit set becomes negative and is treated like a
    // missing one.
    const int32_t declaredLevels = int32_t(load32(header + 44));
    // Metadata of variable size sits between header and pixels; 64-bit arithmetic keeps a huge
    // declared size from wrapping round and passing the test below.
    const int64_t payloadOffset = kPvrHeaderSize + int64_t(load32(header + 48));
    if (payloadOffset > input.length) {
        logWarn("{}[Image] PVR metadata runs past the end of the file\n");
        return false;
    }
    if (!checkDimensions(pvrWidth, pvrHeight, capabilities.maxTextureSize))
        return false;
    // Expanded alpha is premultiplied by construction; otherwise the header's flag decides.
    premultiplied = alphaOnly || (load32(header + 4) & kPvrV3PremultipliedFlag) != 0;
    if (isAstc(row->second) && !premultiplied)
        premultiplied = areCompressedFormatsPremultiplied(ASTC);
    // A file without levels still holds level 0; it is kept as the payload alone.
    const PvrLevelPlan plan{payloadOffset, input.length, std::clamp(declaredLevels, 1, kMaxMipmaps), false, true,
                            pvrWidth, pvrHeight, row->second, alphaOnly};
    if (!decodePvrLevels(input, plan)) {
        freeData();
        return false;
    }
    // The count is cleared only when a single buffer holds the data. After software decoding
    // freeData still needs it to find the separate allocations.
    if (declaredLevels <= 0 && !levelsAllocatedSeparately)
        mipmapCount = 0;
    return true;
}

// Walks the levels from largest to smallest, with pixelFormat already chosen and mipmapCount at 0.
// Either it decodes them one by one into their own buffers, or it records their offsets and lets
// placeLevels point them into one payload.
bool Image::decodePvrLevels(Input& input, const PvrLevelPlan& plan)
{
    const PixelFormatDescriptor& stored = getFormatDescriptor(plan.stored);
    const bool softwareDecode = plan.alphaOnly || (pixelFormat == PixelFormat::RGBA8 && plan.stored != PixelFormat::RGBA8);
    // Only the software path has this restriction; blocks passed on to the GPU are kept whatever
    // their sides.
    if (softwareDecode && isPvrtc(plan.stored) && (!isPowerOfTwo(plan.width) || !isPowerOfTwo(plan.height))) {
        logWarn("{}[Image] PVRTC data needs power-of-two sides, not {} x {}\n", plan.width, plan.height);
        return false;
    }
    // Set before the first allocation, so that freeData releases the right buffers if a later
    // level fails.
    levelsAllocatedSeparately = softwareDecode;
    int64_t levelOffsets[kMaxMipmaps];
    uint32_t levelWidth = plan.width;
    uint32_t levelHeight = plan.height;
    int64_t offset = plan.payloadOffset;
    while (mipmapCount < plan.levelCount && offset < plan.payloadEnd) {
        const int64_t size = levelSize(stored, levelWidth, levelHeight);
        // Subtracting from the end avoids adding a size to the offset. Version 2 simply stops at
        // an incomplete level and keeps those before it, while version 3 fails as a whole.
        if (size > plan.payloadEnd - offset) {
            if (plan.levelsFromDataLength)
                break;
            logWarn("{}[Image] PVR level {} reaches past the end of the file\n", mipmapCount);
            return false;
        }
        if (softwareDecode && !decodePvrLevel(input.bytes + offset, size, plan, levelWidth, levelHeight))
            return false;
        levelOffsets[mipmapCount] = offset;
        mipmaps[mipmapCount++].length = int32_t(softwareDecode ? int64_t(levelWidth) * levelHeight * 4 : size);
        offset += size;
        levelWidth = nextLevelSide(levelWidth);
        levelHeight = nextLevelSide(levelHeight);
    }
    // Reached when the payload is empty or, in version 2, when not even the first level is
    // complete.
    if (mipmapCount == 0) {
        if (!plan.levelsFromDataLength)
            logWarn("{}[Image] PVR file holds no complete level\n");
        return false;
    }
    width = int32_t(plan.width);
    height = int32_t(plan.height);
    if (softwareDecode) {
        // data aliases the first level here and dataLength covers that level alone; smaller levels
        // are reached through mipmaps.
        data = mipmaps[0].address;
        dataLength = mipmaps[0].length;
        return true;
    }
    return placeLevels(input, plan.payloadOffset, offset, levelOffsets);
}

bool Image::decodePvrLevel(const uint8_t* source, int64_t size, const PvrLevelPlan& plan, uint32_t levelWidth, uint32_t levelHeight)
{
    if (plan.alphaOnly) {
        mipmaps[mipmapCount].address = expandAlpha8(source, levelWidth, levelHeight);
        return mipmaps[mipmapCount].address != nullptr;
    }
    uint8_t* pixels = allocateRgba(levelWidth, levelHeight);
    if (!pixels)
        return false;
    // Stored before decoding, so a failure below leaves the buffer where freeData looks for it: in
    // the entry just past the counted levels.
    mipmaps[mipmapCount].address = pixels;
    if (isPvrtc(plan.stored)) {
        if (plan.noticeSoftwareDecode)
            logWarn("{}Hardware PVR decoder not present. Using software decoder\n");
        const bool twoBpp = plan.stored == PixelFormat::PVRTC2 || plan.stored == PixelFormat::PVRTC2A;
        decode_pvrtc_image(source, int32_t(levelWidth), int32_t(levelHeight), pixels, twoBpp);
        return true;
    }
    if (plan.stored == PixelFormat::ETC1) {
        logWarn("{}Hardware ETC1 decoder not present. Using software decoder\n");
        return decode_etc_image(kEtcRgb8, source, pixels, levelWidth, levelHeight) == 0;
    }
    // Just ASTC is left at this point, because chooseUploadFormat replaces no formats but PVRTC,
    // ETC1 and ASTC with RGBA8. A further fallback added there needs its own branch here, or the
    // footprint lookup would leave its table.
    const AstcFootprint footprint = astcFootprint(plan.stored);
    return decompress_astc_image(source, uint32_t(size), pixels, levelWidth, levelHeight, footprint.width, footprint.height) == 0;
}

bool Image::decodeEtc1(Input& input, const GpuCapabilities& capabilities)
{
    EtcPayload payload{};
    if (!findEtcPayload(input, pkm_is_etc1(input.bytes), kEtcRgb8, payload, capabilities))
        return false;
    // Either kind of hardware support will do, since ETC2 is a superset of ETC1; the label must
    // name the one the GPU has.
    if (capabilities.etc1 || capabilities.etc2) {
        pixelFormat = capabilities.etc1 ? PixelFormat::ETC1 : PixelFormat::ETC2;
        return keepEtcPayload(input, payload);
    }
    logWarn("{}Hardware ETC1 decoder not present. Using software decoder\n");
    return decodeEtcInSoftware(input, payload);
}

bool Image::decodeEtc2(Input& input, const GpuCapabilities& capabilities)
{
    const bool pkm = pkm_is_etc2(input.bytes);
    // A PKM header supplies the kind itself, whereas for KTX it follows from the internal format,
    // with RGB as the default.
    int32_t kind = kEtcRgb8;
    if (pkm)
        kind = pkm_format(input.bytes);
    else if (load32(input.bytes + 28) == kGlEtc2Rgba8)
        kind = kEtcRgba8;
    EtcPayload payload{};
    if (!findEtcPayload(input, pkm, kind, payload, capabilities))
        return false;
    premultiplied = areCompressedFormatsPremultiplied(ETC2);
    if (capabilities.etc2) {
        pixelFormat = kind == kEtcRgba8 ? PixelFormat::ETC2A : PixelFormat::ETC2;
        return keepEtcPayload(input, payload);
    }
    logWarn("{}Hardware ETC2 decoder not present. Using software decoder\n");
    return decodeEtcInSoftware(input, payload);
}

// Finds the first level's bytes in a PKM or KTX container and checks that they are complete. It
// changes no image members, so both ETC decoders can still choose between keeping the blocks and
// decoding them.
bool Image::findEtcPayload(const Input& input, bool pkm, int32_t kind, EtcPayload& payload, const GpuCapabilities& capabilities)
{
    const uint8_t* header = input.bytes;
    payload.kind = kind;
    int64_t available = 0;
    if (pkm) {
        payload.width = pkm_width(header);
        payload.height = pkm_height(header);
        payload.offset = kPkmHeaderSize;
        available = input.length - kPkmHeaderSize;
    } else {
        payload.width = load32(header + 36);
        payload.height = load32(header + 40);
        // In KTX, key-value data of variable length follows the header, then a 4-byte image size,
        // then the blocks. With 32 bytes of key-value data the size field is at 96 and the blocks
        // start at 100.
        const int64_t sizeField = kKtxHeaderSize + int64_t(load32(header + 60));
        if (sizeField + 4 > input.length) {
            logWarn("{}[Image] KTX key-value data runs past the end of the file\n");
            return false;
        }
        payload.offset = sizeField + 4;
        // A declared size larger than the file is cut to what remains; the comparison with needed
        // then decides whether that is enough.
        available = std::min<int64_t>(load32(header + sizeField), input.length - payload.offset);
    }
    if (payload.width == 0 || payload.height == 0 || !checkDimensions(payload.width, payload.height, capabilities.maxTextureSize))
        return false;
    const int64_t blockBytes = kind == kEtcRgba8 ? 16 : 8;
    // Blocks cover 4 x 4 pixels, so 5 x 7 pixels take 2 * 2 blocks, which is 32 bytes for RGB and
    // 64 for RGBA.
    const int64_t needed = ceilDivide(payload.width, 4) * ceilDivide(payload.height, 4) * blockBytes;
    if (available < needed) {
        logWarn("{}[Image] ETC data holds {} bytes where {} x {} needs {}\n", available, payload.width, payload.height, needed);
        return false;
    }
    // PKM declares no size, so the computed one is used. KTX keeps its declared size, which can
    // exceed what the first level needs.
    payload.length = pkm ? needed : available;
    return true;
}

bool Image::keepEtcPayload(Input& input, const EtcPayload& payload)
{
    width = int32_t(payload.width);
    height = int32_t(payload.height);
    return setPayload(input, payload.offset, payload.offset + payload.length) >= 0;
}

bool Image::decodeEtcInSoftware(const Input& input, const EtcPayload& payload)
{
    uint8_t* pixels = allocateRgba(payload.width, payload.height);
    if (!pixels || decode_etc_image(payload.kind, input.bytes + payload.offset, pixels, payload.width, payload.height) != 0) {
        // Also runs when the allocation failed; std::free accepts null.
        std::free(pixels);
        return false;
    }
    width = int32_t(payload.width);
    height = int32_t(payload.height);
    adoptPixels(pixels, int64_t(width) * height * 4, PixelFormat::RGBA8);
    return true;
}

bool Image::decodeS3tc(Input& input, const GpuCapabilities& capabilities)
{
    const uint8_t* header = input.bytes;
    if (input.length < kDdsHeaderSize) {
        logWarn("{}[Image] DDS file is shorter than its header\n");
        return false;
    }
    BlockLevels levels{};
    levels.payloadOffset = kDdsHeaderSize;
    levels.levelGap = 0;
    levels.width = load32(header + 16);
    levels.height = load32(header + 12);
    // Files without mipmaps may state 0 levels, and one is still read. The upper bound protects
    // the fixed arrays in decodeBlockLevels.
    levels.levelCount = std::clamp<int64_t>(load32(header + 28), 1, kMaxMipmaps);
    levels.softwareDecode = !capabilities.s3tc;
    levels.decode = decode_s3tc_image;
    levels.noticeEveryLevel = true;
    levels.notice = "{}Hardware S3TC decoder not present. Using software decoder\n";
    if (bytesAre(header, input.length, 84, "DXT1", 4))
        levels.compressed = PixelFormat::BC1, levels.blockBytes = 8, levels.kind = 1;
    else if (bytesAre(header, input.length, 84, "DXT3", 4))
        levels.compressed = PixelFormat::BC2, levels.blockBytes = 16, levels.kind = 3;
    else if (bytesAre(header, input.length, 84, "DXT5", 4))
        levels.compressed = PixelFormat::BC3, levels.blockBytes = 16, levels.kind = 5;
    else {
        logWarn("{}[Image] DDS data is not DXT1, DXT3 or DXT5\n");
        return false;
    }
    return checkDimensions(levels.width, levels.height, capabilities.maxTextureSize) && decodeBlockLevels(input, levels);
}

bool Image::decodeAtitc(Input& input, const GpuCapabilities& capabilities)
{
    const uint8_t* header = input.bytes;
    BlockLevels levels{};
    // Skips the key-value data and the first level's 4-byte size field. Level sizes are computed
    // from the sides, not read from those fields.
    levels.payloadOffset = kKtxHeaderSize + 4 + int64_t(load32(header + 60));
    // Each further level is preceded by its own size field, which the walk has to step over.
    levels.levelGap = 4;
    levels.width = load32(header + 36);
    levels.height = load32(header + 40);
    levels.levelCount = std::clamp<int64_t>(load32(header + 56), 1, kMaxMipmaps);
    levels.softwareDecode = !capabilities.atitc;
    levels.decode = decode_atc_image;
    levels.noticeEveryLevel = false;
    levels.notice = "{}Hardware ATITC decoder not present. Using software decoder\n";
    switch (load32(header + 28)) {
    case kGlAtcRgb:
        levels.compressed = PixelFormat::ATC, levels.blockBytes = 8, levels.kind = 1;
        break;
    case kGlAtcExplicitAlpha:
        levels.compressed = PixelFormat::ATCE, levels.blockBytes = 16, levels.kind = 3;
        break;
    // Stands for interpolated alpha, since ktxFormat sends only the three ATC formats here.
    default:
        levels.compressed = PixelFormat::ATCI, levels.blockBytes = 16, levels.kind = 5;
        break;
    }
    return checkDimensions(levels.width, levels.height, capabilities.maxTextureSize) && decodeBlockLevels(input, levels);
}

// Works in two passes. The first measures and bounds the levels, so a truncated file fails before
// pixels are allocated; the second points the levels into the kept payload or decodes them into
// one shared buffer.
bool Image::decodeBlockLevels(Input& input, const BlockLevels& levels)
{
    int64_t levelOffsets[kMaxMipmaps];
    uint32_t levelSides[kMaxMipmaps][2];
    int64_t decodedLength = 0;
    int64_t offset = levels.payloadOffset;
    int64_t payloadEnd = offset;
    uint32_t levelWidth = levels.width;
    uint32_t levelHeight = levels.height;
    for (int32_t level = 0; level < levels.levelCount; ++level) {
        const int64_t size = ceilDivide(levelHeight, 4) * ceilDivide(levelWidth, 4) * levels.blockBytes;
        // The offset is tested first because a declared key-value length or the gap can move it
        // past the end, which would make the subtraction negative.
        if (offset > input.length || size > input.length - offset) {
            logWarn("{}[Image] level {} reaches past the end of the file\n", level);
            return false;
        }
        levelOffsets[level] = offset;
        levelSides[level][0] = levelWidth, levelSides[level][1] = levelHeight;
        mipmaps[level].length = int32_t(levels.softwareDecode ? int64_t(levelWidth) * levelHeight * 4 : size);
        // Sums the whole chain for one allocation: 8 x 8 with four levels needs 256 + 64 + 16 + 4
        // = 340 bytes.
        decodedLength += int64_t(levelWidth) * levelHeight * 4;
        payloadEnd = offset + size;
        offset = payloadEnd + levels.levelGap;
        ++mipmapCount;
        // A header may declare more levels than the sides allow; the chain ends at 1 x 1 and
        // mipmapCount keeps the real number.
        if (levelWidth == 1 && levelHeight == 1)
            break;
        levelWidth = nextLevelSide(levelWidth);
        levelHeight = nextLevelSide(levelHeight);
    }
    width = int32_t(levels.width);
    height = int32_t(levels.height);
    if (!levels.softwareDecode) {
        pixelFormat = levels.compressed;
        return placeLevels(input, levels.payloadOffset, payloadEnd, levelOffsets);
    }
    auto* pixels = static_cast<uint8_t*>(std::malloc(size_t(decodedLength)));
    if (!pixels)
        return false;
    // From here on the image owns the buffer. levelsAllocatedSeparately stays false, so the level
    // pointers set below are not freed one by one.
    adoptPixels(pixels, decodedLength, PixelFormat::RGBA8);
    for (int32_t level = 0; level < mipmapCount; ++level) {
        if (level == 0 || levels.noticeEveryLevel)
            logWarn(fmt::runtime(levels.notice));
        mipmaps[level].address = pixels;
        levels.decode(input.bytes + levelOffsets[level], pixels, int32_t(levelSides[level][0]), int32_t(levelSides[level][1]),
                      levels.kind);
        // Lengths were set to decoded sizes in the first pass, so this lands exactly on the next
        // level's start.
        pixels += mipmaps[level].length;
    }
    return true;
}

bool Image::decodeAstc(Input& input, const GpuCapabilities& capabilities)
{
    const uint8_t* header = input.bytes;
    if (input.length < kAstcHeaderSize)
        return false;
    const uint32_t blockWidth = std::max<uint32_t>(header[4], 1);
    const uint32_t blockHeight = std::max<uint32_t>(header[5], 1);
    const uint32_t astcWidth = load24(header + 7);
    const uint32_t astcHeight = load24(header + 10);
    if (astcWidth == 0 || astcHeight == 0)
        return false;
    if (blockWidth < 4 || blockHeight < 4) {
        logWarn("{}The ASTC block with and height should be >= 4\n");
        return false;
    }
    if (!checkDimensions(astcWidth, astcHeight, capabilities.maxTextureSize))
        return false;
    // A block takes 16 bytes whatever its footprint: 10 x 10 pixels in 4 x 4 blocks need 3 * 3 *
    // 16 = 144 bytes, in 5 x 5 blocks 2 * 2 * 16 = 64.
    const int64_t needed = ceilDivide(astcWidth, blockWidth) * ceilDivide(astcHeight, blockHeight) * 16;
    if (needed > input.length - kAstcHeaderSize) {
        logWarn("{}[Image] ASTC data holds {} bytes where {} x {} needs {}\n", input.length - kAstcHeaderSize, astcWidth, astcHeight,
                needed);
        return false;
    }
    premultiplied = areCompressedFormatsPremultiplied(ASTC);
    width = int32_t(astcWidth);
    height = int32_t(astcHeight);
    if (capabilities.astc) {
        // The table lookup matters for the GPU path alone; the software decoder is given the block
        // sides directly.
        pixelFormat = astcFormatFor(blockWidth, blockHeight);
        if (pixelFormat == PixelFormat::NONE) {
            logWarn("{}[Image] ASTC footprint {} x {} is not a GPU format\n", blockWidth, blockHeight);
            return false;
        }
        return setPayload(input, kAstcHeaderSize, kAstcHeaderSize + needed) >= 0;
    }
    logWarn("{}Hardware ASTC decoder not present. Using software decoder\n");
    uint8_t* pixels = allocateRgba(astcWidth, astcHeight);
    if (!pixels)
        return false;
    if (decompress_astc_image(header + kAstcHeaderSize, uint32_t(needed), pixels, astcWidth, astcHeight, blockWidth, blockHeight) != 0) {
        std::free(pixels);
        return false;
    }
    adoptPixels(pixels, int64_t(astcWidth) * astcHeight * 4, PixelFormat::RGBA8);
    return true;
}

// Makes the bytes from offset to end the image's data. It returns how far they moved towards the
// start of the buffer, which is 0 when the input is kept and offset when the payload was copied,
// or -1 when memory ran out.
int64_t Image::setPayload(Input& input, int64_t offset, int64_t end)
{
    if (input.owned) {
        data = input.bytes;
        // Counted from the start of the buffer, header included; headerOffset tells where the
        // payload begins.
        dataLength = end;
        headerOffset = offset;
        return 0;
    }
    // The caller's bytes may vanish after loading, so the payload is copied, without its header.
    auto* copy = static_cast<uint8_t*>(std::malloc(size_t(end - offset)));
    if (!copy)
        return -1;
    std::memcpy(copy, input.bytes + offset, size_t(end - offset));
    data = copy;
    dataLength = end - offset;
    headerOffset = 0;
    return offset;
}

bool Image::placeLevels(Input& input, int64_t payloadOffset, int64_t payloadEnd, const int64_t* levelOffsets)
{
    const int64_t shift = setPayload(input, payloadOffset, payloadEnd);
    if (shift < 0)
        return false;
    // Offsets count from the start of the input, so the shift corrects them for a copy. A level at
    // offset 180 of a payload starting at 52 is at data + 180 when kept and at data + 128 when
    // copied.
    for (int32_t level = 0; level < mipmapCount; ++level)
        mipmaps[level].address = data + levelOffsets[level] - shift;
    return true;
}

// Takes ownership of a malloc'd buffer without releasing the previous one, so freeData must have
// run before.
void Image::adoptPixels(uint8_t* pixels, int64_t length, PixelFormat format)
{
    data = pixels;
    dataLength = length;
    headerOffset = 0;
    pixelFormat = format;
}

// Returns the image to its empty state and may be called repeatedly, since the pointers are
// cleared. filePath and fileType are left alone.
void Image::freeData()
{
    // data aliases the first level in this mode, so freeing it as well would release that buffer
    // twice.
    if (levelsAllocatedSeparately) {
        for (int32_t level = 0; level < mipmapCount; ++level)
            std::free(mipmaps[level].address);
        // A level that failed to decode was allocated but not yet counted.
        if (mipmapCount < kMaxMipmaps)
            std::free(mipmaps[mipmapCount].address);
    } else {
        std::free(data);
    }
    data = nullptr;
    dataLength = 0;
    headerOffset = 0;
    width = 0;
    height = 0;
    levelsAllocatedSeparately = false;
    pixelFormat = PixelFormat::NONE;
    // Clears entries past the count too; freeData reads one of those after a failed level, and a
    // stale pointer there would be freed again.
    std::fill(std::begin(mipmaps), std::end(mipmaps), MipmapInfo{});
    mipmapCount = 0;
    premultiplied = false;
}

}
