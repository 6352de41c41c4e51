#pragma once

// Decodes the bytes of an image file into pixels, or into compressed blocks with their mip levels
// when the GPU takes the format. Every image file is outside input: each reader checks sizes,
// levels and dimensions before it allocates or reads.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/Object.h"
#include "renderer/MipmapInfo.h"
#include "renderer/PixelFormat.h"

namespace ax {

struct TgaImage;
namespace librarydecoders {
struct DecodedPixels;
}

class Image : public Object {
public:
    enum class Format : uint32_t {
        JPG = 0,
        PNG = 1,
        BMP = 2,
        WEBP = 3,
        PVR = 4,
        ETC1 = 5,
        ETC2 = 6,
        S3TC = 7,
        ATITC = 8,
        TGA = 9,
        ASTC = 10,
        RAW_DATA = 11,
        UNKNOWN = 12,
    };

    // Bits of the process-wide mask of compressed data that holds premultiplied alpha.
    enum CompressedFormatMask : uint32_t {
        ASTC = 1,
        // A texture's separate alpha plane makes the texture premultiplied.
        SEPARATE_ALPHA = 2,
        ETC2 = 4,
        PVR2 = 8,
    };

    static constexpr int kMaxMipmaps = 16;

    // What the GPU takes, as far as decoding cares. Normally the configuration's answers.
    struct GpuCapabilities {
        bool pvrtc = false;
        bool etc1 = false;
        bool etc2 = false;
        bool s3tc = false;
        bool atitc = false;
        bool astc = false;
        bool npot = true;
        bool bgra8888 = false;
        int32_t maxTextureSize = 0;
    };

    Image();
    ~Image() override;

    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // Resolves the path through the file service, reads and decodes the file.
    bool initWithImageFile(std::string_view path);
    // Reads and decodes the file at that path as it is (no search-path resolution).
    bool initWithFullPath(std::string_view fullPath);
    // Decodes bytes that stay the caller's.
    bool initWithImageData(const uint8_t* data, int64_t length);
    // Copies width x height RGBA8 pixels; length and bitsPerComponent are not read.
    bool initWithRgbaPixels(const uint8_t* pixels, int64_t length, int32_t width, int32_t height, int32_t bitsPerComponent,
                            bool premultiplied);

    static Format detectFormat(const uint8_t* data, int64_t length);

    bool isCompressed() const;

    uint8_t* getData() const { return data; }
    int64_t getDataLen() const { return dataLength; }
    // Where the first level starts in getData() when the image keeps a whole container file.
    int64_t getHeaderOffset() const { return headerOffset; }
    int32_t getWidth() const { return width; }
    int32_t getHeight() const { return height; }
    Format getFileType() const { return fileType; }
    backend::PixelFormat getPixelFormat() const { return pixelFormat; }
    const MipmapInfo* getMipmaps() const { return mipmaps; }
    int32_t getNumberOfMipmaps() const { return mipmapCount; }
    bool hasPremultipliedAlpha() const { return premultiplied; }
    const std::string& getFilePath() const { return filePath; }

    static void setCompressedFormatsPremultiplied(uint32_t mask, bool enabled);
    static bool areCompressedFormatsPremultiplied(uint32_t mask);
    static uint32_t getCompressedFormatsPremultiplied();

    // Stands in for the GPU's answers until cleared with null: tests force the software decoders and
    // small size limits with it. Set it before any image is decoded, not while a loader thread runs.
    static void setCapabilityOverride(const GpuCapabilities* capabilities);
    // The override when set, else the configuration's answers (a size limit even before the GPU
    // was asked).
    static GpuCapabilities currentCapabilities();
    // The container format mapped to what the GPU takes: unsupported PVRTC, ETC1 and ASTC become RGBA8.
    static backend::PixelFormat chooseUploadFormat(backend::PixelFormat format, const GpuCapabilities& capabilities);

private:
    // Bytes being decoded: owned ones were allocated with malloc and end up adopted or freed.
    struct Input {
        uint8_t* bytes;
        int64_t length;
        bool owned;
    };
    struct PvrLevelPlan;
    struct EtcPayload {
        int64_t offset;
        int64_t length;
        uint32_t width;
        uint32_t height;
        int32_t kind;
    };
    // The mip chain of a DDS or KTX (ATC) file: block levels one after the other, levelGap bytes apart.
    struct BlockLevels {
        int64_t payloadOffset;
        int64_t levelGap;
        uint32_t width;
        uint32_t height;
        int32_t levelCount;
        int32_t blockBytes;
        int32_t kind;
        backend::PixelFormat compressed;
        bool softwareDecode;
        bool noticeEveryLevel;
        const char* notice;
        void (*decode)(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height, int32_t kind);
    };
    using LibraryDecoder = bool (*)(const uint8_t* bytes, size_t length, int32_t maxSize, librarydecoders::DecodedPixels* out);

    bool decodeImageData(uint8_t* bytes, int64_t length, bool ownsData);
    bool unwrap(Input& input, const GpuCapabilities& capabilities);
    static int64_t inflateCcz(const Input& input, int64_t limit, uint8_t** inflated);
    bool decodeInput(Input& input, const GpuCapabilities& capabilities);

    bool decodeWithLibrary(LibraryDecoder decoder, const Input& input, const GpuCapabilities& capabilities);
    bool decodeTga(const Input& input, const GpuCapabilities& capabilities);
    bool adoptTga(TgaImage& tga);
    bool decodePvrV2(Input& input, const GpuCapabilities& capabilities);
    bool decodePvrV3(Input& input, const GpuCapabilities& capabilities);
    bool decodePvrLevels(Input& input, const PvrLevelPlan& plan);
    bool decodePvrLevel(const uint8_t* source, int64_t size, const PvrLevelPlan& plan, uint32_t levelWidth, uint32_t levelHeight);
    bool decodeEtc1(Input& input, const GpuCapabilities& capabilities);
    bool decodeEtc2(Input& input, const GpuCapabilities& capabilities);
    bool findEtcPayload(const Input& input, bool pkm, int32_t kind, EtcPayload& payload, const GpuCapabilities& capabilities);
    bool keepEtcPayload(Input& input, const EtcPayload& payload);
    bool decodeEtcInSoftware(const Input& input, const EtcPayload& payload);
    bool decodeS3tc(Input& input, const GpuCapabilities& capabilities);
    bool decodeAtitc(Input& input, const GpuCapabilities& capabilities);
    bool decodeBlockLevels(Input& input, const BlockLevels& levels);
    bool decodeAstc(Input& input, const GpuCapabilities& capabilities);

    // Keeps [offset, end) of the input: adopts the whole buffer when owned (the header offset stays
    // in front), otherwise copies that range. Returns how far input offsets move down, or -1.
    int64_t setPayload(Input& input, int64_t offset, int64_t end);
    // setPayload, then points the counted levels at their bytes, given as input offsets.
    bool placeLevels(Input& input, int64_t payloadOffset, int64_t payloadEnd, const int64_t* levelOffsets);
    void adoptPixels(uint8_t* pixels, int64_t length, backend::PixelFormat format);
    void freeData();

    uint8_t* data = nullptr;
    int64_t dataLength = 0;
    int64_t headerOffset = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool levelsAllocatedSeparately = false;
    Format fileType = Format::UNKNOWN;
    backend::PixelFormat pixelFormat = backend::PixelFormat::NONE;
    MipmapInfo mipmaps[kMaxMipmaps];
    int32_t mipmapCount = 0;
    bool premultiplied = false;
    std::string filePath;
};

}
