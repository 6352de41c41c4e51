#pragma once

#include <cstdint>
#include <string>

#include "base/Object.h"
#include "renderer/MipmapInfo.h"
#include "renderer/PixelFormat.h"

namespace ax {

// A decoded image: its pixels (or compressed blocks with their mip levels), size and format.
// File decoding is not built yet; images are made from RGBA8 pixels.
class Image : public Object {
public:
    // Bits of the process-wide mask of compressed data that holds premultiplied alpha.
    enum CompressedFormatMask : uint32_t {
        ASTC = 1,
        // A texture's separate alpha plane makes the texture premultiplied.
        SEPARATE_ALPHA = 2,
        ETC2 = 4,
        PVR2 = 8,
    };

    static constexpr int kMaxMipmaps = 16;

    Image() = default;
    ~Image() override;

    // Copies width x height RGBA8 pixels; length and bitsPerComponent are not read.
    bool initWithRgbaPixels(const uint8_t* pixels, int64_t length, int32_t width, int32_t height,
                            int32_t bitsPerComponent, bool premultiplied);

    bool isCompressed() const;

    uint8_t* getData() const { return data; }
    int64_t getDataLen() const { return dataLength; }
    // Where the first level starts in getData() when the image keeps a whole container file.
    int64_t getHeaderOffset() const { return headerOffset; }
    int32_t getWidth() const { return width; }
    int32_t getHeight() const { return height; }
    backend::PixelFormat getPixelFormat() const { return pixelFormat; }
    const MipmapInfo* getMipmaps() const { return mipmaps; }
    int32_t getNumberOfMipmaps() const { return mipmapCount; }
    bool hasPremultipliedAlpha() const { return premultiplied; }
    const std::string& getFilePath() const { return filePath; }

    static void setCompressedFormatsPremultiplied(uint32_t mask, bool enabled);
    static uint32_t getCompressedFormatsPremultiplied();

private:
    uint8_t* data = nullptr;
    int64_t dataLength = 0;
    int64_t headerOffset = 0;
    int32_t width = 0;
    int32_t height = 0;
    backend::PixelFormat pixelFormat = backend::PixelFormat::NONE;
    MipmapInfo mipmaps[kMaxMipmaps];
    int32_t mipmapCount = 0;
    bool premultiplied = false;
    std::string filePath;
};

}
