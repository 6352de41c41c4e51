// The centre of a nine-patch image found from its border, for a whole image as the texture cache asks
// and for a sheet's frame region as the sprite sheet loader asks. Byte 0: bit 0 turns the region, bit 1
// decodes the pixels from an image file instead of taking them raw. Bytes 1-16: the region as four
// floats (x, y, width, height; any value a sheet could give). Raw pixels: a width and a height byte
// (1-64 each), then RGBA rows, zero-filled when short. Otherwise the rest is the image file.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/math/Rect.h"
#include "renderer/Image.h"
#include "renderer/NinePatchImageParser.h"
#include "support/DrainedPool.h"
#include "support/FuzzEnvironment.h"

namespace {

constexpr size_t kHeaderBytes = 17;

float floatAt(const uint8_t* bytes)
{
    uint32_t bits = 0;
    std::memcpy(&bits, bytes, sizeof(bits));
    return std::bit_cast<float>(bits);
}

bool loadPixels(ax::Image& image, const uint8_t* data, size_t size, bool fromFile)
{
    if (fromFile)
        return image.initWithImageData(data, int64_t(size));
    if (size < 2)
        return false;
    const int32_t width = 1 + data[0] % 64;
    const int32_t height = 1 + data[1] % 64;
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    std::copy_n(data + 2, std::min(size - 2, pixels.size()), pixels.begin());
    return image.initWithRgbaPixels(pixels.data(), int64_t(pixels.size()), width, height, 8, false);
}

// A centre inside the scanned region always has finite values.
void check(const ax::Rect& centre)
{
    if (!std::isfinite(centre.origin.x) || !std::isfinite(centre.origin.y) || !std::isfinite(centre.size.width) ||
        !std::isfinite(centre.size.height))
        __builtin_trap();
    kelvor::fuzz::FuzzEnvironment::keep(centre.origin.x + centre.origin.y + centre.size.width + centre.size.height);
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kelvor::fuzz::DrainedPool drainedPool;
    kelvor::fuzz::FuzzEnvironment::get();
    if (size < kHeaderBytes || size > kelvor::fuzz::FuzzEnvironment::kMaxInputBytes)
        return 0;
    kelvor::fuzz::FuzzEnvironment::useRecordingDevice();
    const bool rotated = (data[0] & 1) != 0;
    const ax::Rect region(floatAt(data + 1), floatAt(data + 5), floatAt(data + 9), floatAt(data + 13));
    auto* image = new ax::Image();
    if (loadPixels(*image, data + kHeaderBytes, size - kHeaderBytes, (data[0] & 2) != 0)) {
        const ax::Rect whole(0, 0, float(image->getWidth()), float(image->getHeight()));
        check(ax::NinePatchImageParser(image, whole, false).parseCenterRect());
        ax::NinePatchImageParser parser;
        parser.setSpriteFrameInfo(image, region, rotated);
        check(parser.parseCenterRect());
    }
    image->release();
    return 0;
}
