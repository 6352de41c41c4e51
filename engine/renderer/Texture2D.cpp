/*
 * Fills a GPU texture from raw bytes, images, mip chains or drawn text and keeps the size, format
 * and flags that describe it. The image, data and text paths all narrow down to
 * initWithMipmapLevels, which checks the format, sends each level through uploadLevel and records
 * the new state only when every level went up. Index 0 is the main image; a higher index adds a
 * further image to the same backend texture. The filtering flag is shared state: the filter
 * setters change it and uploadSampler reads it for the next upload.
 */
#include "renderer/Texture2D.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/Configuration.h"
#include "base/Director.h"
#include "base/Log.h"
#include "base/Utils.h"
#include "renderer/Image.h"
#include "renderer/PixelFormatUtils.h"
#include "renderer/backend/DriverBase.h"
#include "renderer/backend/TextureBackend.h"
#include "ui/fonts/FontDefinition.h"
#include "ui/fonts/SystemFont.h"

namespace ax {

namespace {

using backend::PixelFormat;
using backend::SamplerAddressMode;
using backend::SamplerFilter;

// Shared by all textures. It is read when an image without an explicit format or a text bitmap is
// uploaded, so a change leaves existing textures as they are.
PixelFormat defaultAlphaPixelFormat = PixelFormat::RGBA8;

// The 32-bit length a mip level carries.
constexpr int64_t kMaxUploadLength = int64_t(INT32_MAX);

bool isCompressedFormat(PixelFormat format)
{
    // Relies on the enum order: compressed formats must stay below RGBA8, and uncompressed ones at
    // or above it.
    return uint32_t(format) < uint32_t(PixelFormat::RGBA8);
}

// Whether the GPU takes this compressed format's own family; uploading another family's blocks
// would leave the texture undefined.
bool isFamilySupported(PixelFormat format)
{
    const Configuration* configuration = Configuration::getInstance();
    const auto code = uint32_t(format);
    // The range tests rely on the enum order and on running from low to high, since each upper
    // bound assumes the earlier families are already gone. What is left at the end counts as ASTC,
    // so call this for compressed formats only.
    if (code <= uint32_t(PixelFormat::PVRTC2A))
        return configuration->supportsPVRTC();
    if (format == PixelFormat::ETC1)
        return configuration->supportsETC1();
    if (code <= uint32_t(PixelFormat::ETC2A))
        return configuration->supportsETC2();
    if (code <= uint32_t(PixelFormat::BC3))
        return configuration->supportsS3TC();
    if (code <= uint32_t(PixelFormat::ATCI))
        return configuration->supportsATITC();
    return configuration->supportsASTC();
}

}

void Texture2D::setDefaultAlphaPixelFormat(PixelFormat format)
{
    defaultAlphaPixelFormat = format;
}

PixelFormat Texture2D::getDefaultAlphaPixelFormat()
{
    return defaultAlphaPixelFormat;
}

Texture2D::Texture2D()
{
    backend::TextureDescriptor descriptor;
    // The real format and size follow with the first upload or updateTextureDescriptor call.
    descriptor.textureFormat = PixelFormat::NONE;
    backend::TextureBackend* texture = backend::DriverBase::getInstance()->newTexture(descriptor);
    // The cast is unchecked: it needs the driver to answer this default descriptor with a 2D
    // texture.
    backendTexture = static_cast<backend::Texture2DBackend*>(texture);
}

Texture2D::~Texture2D()
{
    if (backendTexture)
        backendTexture->release();
}

backend::TextureBackend* Texture2D::getBackendTexture() const
{
    return backendTexture;
}

bool Texture2D::initWithData(const void* data, int64_t dataLength, PixelFormat format, PixelFormat renderFormat,
                             int32_t width, int32_t height, bool premultiplied)
{
    return initWithDataAtIndex(data, dataLength, format, renderFormat, width, height, premultiplied, 0);
}

bool Texture2D::initWithDataAtIndex(const void* data, int64_t dataLength, PixelFormat format,
                                    PixelFormat renderFormat, int32_t width, int32_t height, bool premultiplied,
                                    int32_t index)
{
    // Must come before the cast below: 3221225472 bytes would turn into a length of -1073741824. A
    // negative length can arrive from initWithImageAtIndex when the header offset exceeds the data
    // length.
    if (dataLength < 0 || dataLength > kMaxUploadLength) {
        logWarn("{}[Texture2D] {} bytes of data do not fit one upload\n", dataLength);
        return false;
    }
    // Plain data is treated as a mip chain of one level, so both kinds of upload share the same
    // checks and bookkeeping.
    MipmapInfo level;
    level.address = static_cast<uint8_t*>(const_cast<void*>(data));
    level.length = int32_t(dataLength);
    return initWithMipmapLevels(&level, 1, format, renderFormat, width, height, premultiplied, index);
}

backend::SamplerDescriptor Texture2D::uploadSampler(int32_t levelCount) const
{
    const bool linear = (flags & LINEAR_FILTERING) != 0;
    backend::SamplerDescriptor sampler;
    sampler.magFilter = linear ? SamplerFilter::LINEAR : SamplerFilter::NEAREST;
    // A single level must not get a mipmap filter, because there are no further levels to sample
    // from. With a chain, the nearest level is chosen and the flag decides the filtering inside
    // it.
    if (levelCount == 1)
        sampler.minFilter = sampler.magFilter;
    else
        sampler.minFilter = linear ? SamplerFilter::LINEAR_MIPMAP_NEAREST : SamplerFilter::NEAREST_MIPMAP_NEAREST;
    sampler.sAddressMode = SamplerAddressMode::CLAMP_TO_EDGE;
    sampler.tAddressMode = SamplerAddressMode::CLAMP_TO_EDGE;
    return sampler;
}

bool Texture2D::initWithMipmapLevels(const MipmapInfo* levels, int32_t count, PixelFormat format,
                                     PixelFormat renderFormat, int32_t width, int32_t height, bool premultiplied,
                                     int32_t index)
{
    // All checks run before the backend is touched, so a rejected call leaves the texture as it
    // was. A failure during the uploads below can leave some levels replaced, though the fields of
    // this object still keep their old values.
    if (count < 1) {
        logWarn("{}WARNING: mipmap number is less than 1\n");
        return false;
    }
    if (backend::PixelFormatUtils::getFormatDescriptor(format).bitsPerPixel == 0) {
        logWarn("{}WARNING: unsupported pixelformat: {:x}\n", uint32_t(format));
        return false;
    }
    if (isCompressedFormat(format) && !isFamilySupported(format)) {
        logWarn("{}WARNING: PVRTC/ETC images are not supported\n");
        return false;
    }
    if (!backendTexture)
        return false;

    backend::TextureDescriptor descriptor;
    descriptor.width = uint32_t(width);
    descriptor.height = uint32_t(height);
    descriptor.samplerDescriptor = uploadSampler(count);

    // Passed by reference through all levels: a conversion in uploadLevel changes it to the render
    // format, and the final value becomes pixelFormat.
    PixelFormat uploadFormat = format;
    int32_t levelWidth = width;
    int32_t levelHeight = height;
    bool uploaded = true;
    for (int32_t i = 0; i < count; ++i) {
        // The call stands left of && so that the remaining levels are still uploaded after one has
        // failed.
        uploaded = uploadLevel(levels[i], i, levelWidth, levelHeight, format, renderFormat, uploadFormat, descriptor,
                               index) && uploaded;
        // Only warns, and only for levels after the first. Once width equals height, testing one
        // side for a power of two is enough: a 64 x 32 image is reported at level 1 as 32 x 16.
        if (i > 0 && (levelWidth != levelHeight || utils::nextPowerOfTwo(levelWidth) != levelWidth))
            logWarn("{}Texture2D. WARNING. Mipmap level {} is not squared. Texture won't render correctly. "
                    "width={} != height={}\n",
                    i, levelWidth, levelHeight);
        // Each side halves but stops at 1, so 8 x 2 is followed by 4 x 1, 2 x 1 and 1 x 1.
        levelWidth = std::max(levelWidth >> 1, 1);
        levelHeight = std::max(levelHeight >> 1, 1);
    }
    if (!uploaded)
        return false;

    // Only the main image sets the size and format. A further image leaves them alone, takes its
    // premultiplied flag from the setting in Image that covers separate alpha, and marks the
    // texture as using two samplers.
    if (index == 0) {
        contentSizeInPixels = Size(float(width), float(height));
        pixelsWide = width;
        pixelsHigh = height;
        pixelFormat = uploadFormat;
        maxS = 1.0f;
        maxT = 1.0f;
        setFlag(PREMULTIPLIED_ALPHA, premultiplied);
    } else if (index > 0) {
        setFlag(PREMULTIPLIED_ALPHA, (Image::getCompressedFormatsPremultiplied() & Image::SEPARATE_ALPHA) != 0);
        samplerFlags |= DUAL_SAMPLER;
    }
    return true;
}

bool Texture2D::uploadLevel(const MipmapInfo& level, int32_t levelIndex, int32_t width, int32_t height,
                            PixelFormat format, PixelFormat renderFormat, PixelFormat& uploadFormat,
                            backend::TextureDescriptor& descriptor, int32_t index)
{
    uint8_t* converted = nullptr;
    size_t convertedLength = 0;
    const bool compressed = isCompressedFormat(format);
    // Compressed blocks go up in their own format, whatever render format was asked for.
    if (renderFormat != format && !compressed) {
        // A negative length is raised to zero first, as the cast to size_t would make it huge.
        const PixelFormat produced = backend::PixelFormatUtils::convertDataToFormat(
            level.address, size_t(std::max(level.length, 0)), format, renderFormat, &converted, &convertedLength);
        if (produced == renderFormat)
            uploadFormat = renderFormat;
    }

    // The description has to be in place before the pixels are sent. It is compared with the size
    // in the descriptor, which is that of level 0, so smaller levels of the same format do not
    // describe the texture again.
    descriptor.textureFormat = uploadFormat;
    // A new size needs the description again as much as a new format does.
    if (backendTexture->getTextureFormat() != uploadFormat || backendTexture->getWidth() != descriptor.width ||
        backendTexture->getHeight() != descriptor.height)
        backendTexture->updateTextureDescriptor(descriptor, index);

    // The converter may hand back the input pointer itself. That memory belongs to the caller, so
    // only a separate buffer is used as a copy and freed here.
    const bool madeCopy = converted && converted != level.address && convertedLength > 0;
    const uint8_t* bytes = madeCopy ? converted : level.address;
    bool uploaded;
    if (compressed)
        uploaded = backendTexture->updateCompressedData(level.address, size_t(width), size_t(height),
                                                        size_t(level.length), size_t(levelIndex), index);
    else
        uploaded = backendTexture->updateData(bytes, size_t(width), size_t(height), size_t(levelIndex), index);
    // Freed only after the upload has read from it.
    if (madeCopy)
        std::free(converted);
    return uploaded;
}

bool Texture2D::initWithImage(Image* image)
{
    return initWithImage(image, defaultAlphaPixelFormat);
}

bool Texture2D::initWithImage(Image* image, PixelFormat renderFormat)
{
    if (!image) {
        logWarn("{}Texture2D. Can't create Texture. UIImage is nil\n");
        return false;
    }
    // Replaces an earlier path, whereas initWithImageAtIndex only fills in an empty one; a second
    // image therefore keeps the name of the first.
    filePath = image->getFilePath();
    return initWithImageAtIndex(image, renderFormat, 0);
}

bool Texture2D::initWithImageAtIndex(Image* image, PixelFormat renderFormat, int32_t index)
{
    // The image must not be null here; only initWithImage checks for that.
    if (filePath.empty())
        filePath = image->getFilePath();
    const int32_t maxTextureSize = Configuration::getInstance()->getMaxTextureSize();
    const int32_t width = image->getWidth();
    const int32_t height = image->getHeight();
    if (width > maxTextureSize || height > maxTextureSize) {
        logWarn("{}engine: WARNING: Image ({} x {}) is bigger than the supported {} x {}\n", width, height,
                maxTextureSize, maxTextureSize);
        return false;
    }
    const PixelFormat imageFormat = image->getPixelFormat();
    // NONE asks for the image's own format, without conversion.
    if (renderFormat == PixelFormat::NONE)
        renderFormat = imageFormat;

    // Mip chains are uploaded in the image's format, so a different render format is reported and
    // then ignored.
    if (image->getNumberOfMipmaps() > 1) {
        if (renderFormat != imageFormat)
            logWarn("{}WARNING: This image has more than 1 mipmaps and we will not convert the data format\n");
        return initWithMipmapLevels(image->getMipmaps(), image->getNumberOfMipmaps(), imageFormat, imageFormat, width,
                                    height, image->hasPremultipliedAlpha(), index);
    }
    if (image->isCompressed())
        renderFormat = imageFormat;
    // The pixels start behind the file header, so the pointer moves forward and the length shrinks
    // by the same amount.
    const int64_t offset = image->getHeaderOffset();
    return initWithDataAtIndex(image->getData() + offset, image->getDataLen() - offset, imageFormat, renderFormat,
                               width, height, image->hasPremultipliedAlpha(), index);
}

int32_t Texture2D::textAlignmentCode(const FontDefinition& definition)
{
    // The vertical part fills the high four bits and the horizontal part the low four, so centred
    // both ways gives 0x33. An unknown vertical value gives -1, which drawText rejects, while a
    // horizontal value other than left or centre falls back to 0x2.
    int32_t vertical = 0;
    switch (definition.vertAlignment) {
    case TextVAlignment::TOP: vertical = 0x10; break;
    case TextVAlignment::CENTER: vertical = 0x30; break;
    case TextVAlignment::BOTTOM: vertical = 0x20; break;
    default: return -1;
    }
    switch (definition.alignment) {
    case TextHAlignment::LEFT: return vertical | 0x1;
    case TextHAlignment::CENTER: return vertical | 0x3;
    default: return vertical | 0x2;
    }
}

Texture2D::TextBitmap Texture2D::drawText(std::string_view text, const FontDefinition& definition)
{
    TextBitmap bitmap;
    const int32_t align = textAlignmentCode(definition);
    // A bitmap without pixels is the failure result, which initWithText turns into false. The
    // negative code must be caught here because it is cast to unsigned below.
    if (text.empty() || align < 0)
        return bitmap;
    const float factor = Director::getInstance()->getContentScaleFactor();
    FontDefinition scaled = definition;
    // Text is drawn in pixels, not points. The font size drops its fraction, so 15 at a factor of
    // 1.5 becomes 22, while the dimensions keep theirs.
    scaled.fontSize = std::trunc(definition.fontSize * factor);
    scaled.dimensions = Size(definition.dimensions.width * factor, definition.dimensions.height * factor);
    bitmap.pixels = getTextureDataForText(text, scaled, uint32_t(align), bitmap.width, bitmap.height, bitmap.premultiplied);
    return bitmap;
}

bool Texture2D::initWithString(std::string_view text, const FontDefinition& definition)
{
    return initWithText(drawText(text, definition));
}

bool Texture2D::initWithText(const TextBitmap& bitmap)
{
    if (bitmap.pixels.isNull())
        return false;
    const int32_t maxTextureSize = Configuration::getInstance()->getMaxTextureSize();
    if (bitmap.width > maxTextureSize || bitmap.height > maxTextureSize) {
        logWarn("{}Texture2D::initWithString fail, the texture size:{}x{} too large, max texture size:{}\n", bitmap.width,
                bitmap.height, maxTextureSize);
        return false;
    }
    // The bitmap is read as RGBA8 and converted if the default format differs.
    if (!initWithData(bitmap.pixels.getBytes(), bitmap.pixels.getSize(), PixelFormat::RGBA8, defaultAlphaPixelFormat,
                      bitmap.width, bitmap.height, bitmap.premultiplied))
        return false;
    setFlag(PREMULTIPLIED_ALPHA, bitmap.premultiplied);
    return true;
}

bool Texture2D::updateWithSubData(const void* data, int32_t x, int32_t y, int32_t width, int32_t height,
                                  int32_t index)
{
    // Empty or negative sizes are refused, but x and y are not checked: the caller must keep them
    // non-negative and the area inside the texture. Only level 0 is written.
    if (!backendTexture || width <= 0 || height <= 0)
        return false;
    return backendTexture->updateSubData(size_t(x), size_t(y), size_t(width), size_t(height), 0, data, index);
}

void Texture2D::updateSamplerDescriptor(const backend::SamplerDescriptor& sampler)
{
    if (backendTexture)
        backendTexture->updateSamplerDescriptor(sampler);
}

bool Texture2D::updateTextureDescriptor(const backend::TextureDescriptor& descriptor, bool premultiplied)
{
    if (!backendTexture)
        return false;
    backendTexture->updateTextureDescriptor(descriptor, 0);
    // The size is read back from the backend, so these fields follow what it holds rather than
    // what was requested.
    pixelsWide = int32_t(backendTexture->getWidth());
    pixelsHigh = int32_t(backendTexture->getHeight());
    contentSizeInPixels = Size(float(pixelsWide), float(pixelsHigh));
    setFlag(PREMULTIPLIED_ALPHA, premultiplied);
    setFlag(RENDER_TARGET, descriptor.textureUsage == backend::TextureUsage::RENDER_TARGET);
    if (pixelFormat == PixelFormat::NONE)
        pixelFormat = descriptor.textureFormat;
    return true;
}

void Texture2D::setLinearFiltering()
{
    if (flags & LINEAR_FILTERING)
        return;
    // Set before the backend check, so the choice is remembered for uploadSampler even without a
    // backend texture.
    flags |= LINEAR_FILTERING;
    if (!backendTexture)
        return;
    backend::SamplerDescriptor sampler;
    sampler.magFilter = SamplerFilter::LINEAR;
    // As in uploadSampler, a mipmap filter is chosen only when there are levels to pick from.
    sampler.minFilter = backendTexture->hasMipmaps() ? SamplerFilter::LINEAR_MIPMAP_NEAREST : SamplerFilter::LINEAR;
    sampler.sAddressMode = SamplerAddressMode::DONT_CARE;
    sampler.tAddressMode = SamplerAddressMode::DONT_CARE;
    backendTexture->updateSamplerDescriptor(sampler);
}

void Texture2D::setNearestFiltering()
{
    if (!(flags & LINEAR_FILTERING))
        return;
    // The complement is computed as int, hence the cast back to the width of the flags.
    flags &= uint16_t(~LINEAR_FILTERING);
    if (!backendTexture)
        return;
    backend::SamplerDescriptor sampler;
    sampler.magFilter = SamplerFilter::NEAREST;
    sampler.minFilter = backendTexture->hasMipmaps() ? SamplerFilter::NEAREST_MIPMAP_NEAREST : SamplerFilter::NEAREST;
    sampler.sAddressMode = SamplerAddressMode::DONT_CARE;
    sampler.tAddressMode = SamplerAddressMode::DONT_CARE;
    backendTexture->updateSamplerDescriptor(sampler);
}

void Texture2D::setNinePatchCenterRect(const SpriteFrame* frame, const Rect& rect)
{
    // Made on first use, so textures without nine-patch data carry none.
    if (!ninePatchInfo)
        ninePatchInfo = std::make_unique<NinePatchInfo>();
    // A null frame stands for the texture as a whole; its rectangle also answers for frames that
    // have none of their own.
    if (frame)
        ninePatchInfo->capInsetMap[frame] = rect;
    else
        ninePatchInfo->capInsetSize = rect;
}

const Rect& Texture2D::getNinePatchCenterRect(const SpriteFrame* frame) const
{
    // Static because a reference is returned, which must outlive the call. The other results refer
    // into ninePatchInfo, so a later setNinePatchCenterRect can change what the caller sees.
    static const Rect kNone;
    if (!ninePatchInfo)
        return kNone;
    if (frame) {
        auto found = ninePatchInfo->capInsetMap.find(frame);
        if (found != ninePatchInfo->capInsetMap.end())
            return found->second;
    }
    return ninePatchInfo->capInsetSize;
}

Size Texture2D::getContentSize() const
{
    // The factor is read on each call, so the result follows a change of it: 512 pixels are 256
    // points at a factor of 2.
    const float scale = Director::getInstance()->getContentScaleFactor();
    return Size(contentSizeInPixels.width / scale, contentSizeInPixels.height / scale);
}

uint8_t Texture2D::getBitsPerPixel() const
{
    // Describes the format after any conversion, not that of the source data.
    return backend::PixelFormatUtils::getFormatDescriptor(pixelFormat).bitsPerPixel;
}

void Texture2D::setFlag(uint16_t flag, bool enabled)
{
    if (enabled)
        flags |= flag;
    else
        flags &= uint16_t(~flag);
}

}
