#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <tsl/robin_map.h>

#include "base/Data.h"
#include "base/Object.h"
#include "base/math/Rect.h"
#include "base/math/Size.h"
#include "renderer/MipmapInfo.h"
#include "renderer/PixelFormat.h"
#include "renderer/backend/Types.h"

namespace ax {

class Image;
class SpriteFrame;
struct FontDefinition;

namespace backend {
class Texture2DBackend;
class TextureBackend;
}

// Centre rectangles of nine-slice images: one for the whole texture, one per sprite frame on it.
struct NinePatchInfo {
    Rect capInsetSize;
    tsl::robin_map<const SpriteFrame*, Rect> capInsetMap;
};

// A 2D texture: one GPU texture with the size, format and flags that drawing needs. Plane 1, when
// filled, holds the alpha of a compressed format without alpha. Main thread only.
class Texture2D : public Object {
public:
    enum Flags : uint16_t {
        LINEAR_FILTERING = 2,
        PREMULTIPLIED_ALPHA = 4,
        RENDER_TARGET = 8,
    };
    enum SamplerFlags : uint16_t {
        DUAL_SAMPLER = 2,
    };

    // The format that images are turned into when no format is asked for.
    static void setDefaultAlphaPixelFormat(backend::PixelFormat format);
    static backend::PixelFormat getDefaultAlphaPixelFormat();

    Texture2D();
    ~Texture2D() override;

    // One level at plane 0. Data of 2 GiB and more is refused.
    bool initWithData(const void* data, int64_t dataLength, backend::PixelFormat pixelFormat,
                      backend::PixelFormat renderFormat, int32_t width, int32_t height, bool premultiplied = false);
    bool initWithDataAtIndex(const void* data, int64_t dataLength, backend::PixelFormat pixelFormat,
                             backend::PixelFormat renderFormat, int32_t width, int32_t height, bool premultiplied,
                             int32_t index);
    // Uploads count levels, converting uncompressed ones to the render format. False when nothing
    // could be uploaded or the GPU refused a level.
    bool initWithMipmapLevels(const MipmapInfo* levels, int32_t count, backend::PixelFormat pixelFormat,
                              backend::PixelFormat renderFormat, int32_t width, int32_t height, bool premultiplied,
                              int32_t index = 0);
    bool initWithImage(Image* image);
    bool initWithImage(Image* image, backend::PixelFormat renderFormat);
    // A render format of NONE keeps the image's own format.
    bool initWithImageAtIndex(Image* image, backend::PixelFormat renderFormat, int32_t index);

    // Text drawn with an installed system font (the renderer's one call into the text layer, engine/ui).
    // False for empty text, text that draws nothing, or a result larger than the maximum texture size.
    bool initWithString(std::string_view text, const FontDefinition& definition);
    // The system-font alignment code: vertical in the high nibble (top 1, centre 3, bottom 2), horizontal
    // in the low one (left 1, centre 3, anything else right); -1 for an unknown vertical alignment.
    static int32_t textAlignmentCode(const FontDefinition& definition);
    // Text drawn with an installed system font at the content scale, as RGBA pixels; null pixels for
    // empty text, an unknown alignment or text that draws nothing.
    struct TextBitmap {
        Data pixels;
        int32_t width = 0;
        int32_t height = 0;
        bool premultiplied = false;
    };
    static TextBitmap drawText(std::string_view text, const FontDefinition& definition);
    // False for null pixels or a bitmap larger than the maximum texture size.
    bool initWithText(const TextBitmap& bitmap);

    // Uploads a rectangle to level 0 of the plane; false for an empty rectangle or a failed upload.
    bool updateWithSubData(const void* data, int32_t x, int32_t y, int32_t width, int32_t height, int32_t index = 0);
    void updateSamplerDescriptor(const backend::SamplerDescriptor& sampler);
    // Describes the texture without data (render textures make their attachments this way).
    bool updateTextureDescriptor(const backend::TextureDescriptor& descriptor, bool premultiplied = false);

    void setLinearFiltering();
    void setNearestFiltering();

    // A null frame sets the whole-texture rectangle.
    void setNinePatchCenterRect(const SpriteFrame* frame, const Rect& rect);
    // The frame's rectangle when it has one, else the whole texture's; zero without nine-patch info.
    const Rect& getNinePatchCenterRect(const SpriteFrame* frame) const;
    bool hasNinePatchInfo() const { return ninePatchInfo != nullptr; }

    // May be null when the device makes no textures.
    backend::TextureBackend* getBackendTexture() const;
    backend::PixelFormat getPixelFormat() const { return pixelFormat; }
    int32_t getPixelsWide() const { return pixelsWide; }
    int32_t getPixelsHigh() const { return pixelsHigh; }
    const Size& getContentSizeInPixels() const { return contentSizeInPixels; }
    // In points: the pixel size divided by the director's content scale factor.
    Size getContentSize() const;
    uint8_t getBitsPerPixel() const;
    float getMaxS() const { return maxS; }
    float getMaxT() const { return maxT; }
    bool hasPremultipliedAlpha() const { return (flags & PREMULTIPLIED_ALPHA) != 0; }
    bool isRenderTarget() const { return (flags & RENDER_TARGET) != 0; }
    uint16_t getFlags() const { return flags; }
    uint16_t getSamplerFlags() const { return samplerFlags; }
    const std::string& getFilePath() const { return filePath; }
    void setFilePath(const std::string& path) { filePath = path; }

private:
    backend::SamplerDescriptor uploadSampler(int32_t levelCount) const;
    bool uploadLevel(const MipmapInfo& level, int32_t levelIndex, int32_t width, int32_t height,
                     backend::PixelFormat pixelFormat, backend::PixelFormat renderFormat,
                     backend::PixelFormat& uploadFormat, backend::TextureDescriptor& descriptor, int32_t index);
    void setFlag(uint16_t flag, bool enabled);

    backend::PixelFormat pixelFormat = backend::PixelFormat::NONE;
    int32_t pixelsWide = 0;
    int32_t pixelsHigh = 0;
    backend::Texture2DBackend* backendTexture = nullptr;
    float maxS = 0;
    float maxT = 0;
    Size contentSizeInPixels;
    uint16_t flags = LINEAR_FILTERING;
    uint16_t samplerFlags = 0;
    std::unique_ptr<NinePatchInfo> ninePatchInfo;
    std::string filePath;
};

}
