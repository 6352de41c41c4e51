#include "renderer/Image.h"

#include <cstdlib>
#include <cstring>

namespace ax {

namespace {
// A separate alpha plane counts as premultiplied until told otherwise.
uint32_t premultipliedCompressedFormats = Image::SEPARATE_ALPHA;
}

Image::~Image()
{
    std::free(data);
}

bool Image::initWithRgbaPixels(const uint8_t* pixels, int64_t, int32_t newWidth, int32_t newHeight, int32_t,
                               bool isPremultiplied)
{
    if (!pixels || newWidth <= 0 || newHeight <= 0)
        return false;
    const int64_t length = int64_t(newWidth) * newHeight * 4;
    auto* copy = static_cast<uint8_t*>(std::malloc(size_t(length)));
    if (!copy)
        return false;
    std::memcpy(copy, pixels, size_t(length));
    std::free(data);
    data = copy;
    dataLength = length;
    width = newWidth;
    height = newHeight;
    pixelFormat = backend::PixelFormat::RGBA8;
    premultiplied = isPremultiplied;
    return true;
}

bool Image::isCompressed() const
{
    return uint32_t(pixelFormat) < uint32_t(backend::PixelFormat::RGBA8);
}

void Image::setCompressedFormatsPremultiplied(uint32_t mask, bool enabled)
{
    if (enabled)
        premultipliedCompressedFormats |= mask;
    else
        premultipliedCompressedFormats &= ~mask;
}

uint32_t Image::getCompressedFormatsPremultiplied()
{
    return premultipliedCompressedFormats;
}

}
