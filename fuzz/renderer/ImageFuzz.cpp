// The image loader on a whole file, wrapped or not: the first byte picks what the GPU takes (bit 0:
// every compressed family, else none, so the software decoders run) and the size limit (bits 1-2:
// 64 to 512 pixels). A decoded image has its levels walked and, when uncompressed, converted to
// RGBA8 as a texture upload does.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "renderer/Image.h"
#include "renderer/PixelFormatUtils.h"
#include "support/DrainedPool.h"
#include "support/FuzzEnvironment.h"

namespace {

size_t digestOf(const uint8_t* bytes, int64_t length)
{
    size_t digest = 0;
    for (int64_t i = 0; i < length; i += 7)
        digest += bytes[i];
    return digest;
}

void walk(const ax::Image& image)
{
    const int64_t payload = image.getDataLen() - image.getHeaderOffset();
    if (!image.getData() || payload <= 0 || image.getWidth() <= 0 || image.getHeight() <= 0)
        __builtin_trap();
    size_t digest = digestOf(image.getData() + image.getHeaderOffset(), payload);
    for (int32_t level = 0; level < image.getNumberOfMipmaps(); ++level)
        digest += digestOf(image.getMipmaps()[level].address, image.getMipmaps()[level].length);
    kelvor::fuzz::FuzzEnvironment::keep(digest);
    if (image.isCompressed())
        return;
    uint8_t* converted = nullptr;
    size_t convertedLength = 0;
    uint8_t* pixels = image.getData() + image.getHeaderOffset();
    ax::backend::PixelFormatUtils::convertDataToFormat(pixels, size_t(payload), image.getPixelFormat(),
                                                       ax::backend::PixelFormat::RGBA8, &converted, &convertedLength);
    if (converted != pixels)
        std::free(converted);
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kelvor::fuzz::DrainedPool drainedPool;
    kelvor::fuzz::FuzzEnvironment::get();
    if (size < 1 || size > kelvor::fuzz::FuzzEnvironment::kMaxInputBytes)
        return 0;
    const bool gpuTakesAll = (data[0] & 1) != 0;
    ax::Image::GpuCapabilities capabilities{gpuTakesAll, gpuTakesAll, gpuTakesAll, gpuTakesAll, gpuTakesAll,
                                            gpuTakesAll, true, gpuTakesAll, 64 << ((data[0] >> 1) & 3)};
    ax::Image::setCapabilityOverride(&capabilities);
    auto* image = new ax::Image();
    if (image->initWithImageData(data + 1, int64_t(size - 1)))
        walk(*image);
    image->release();
    return 0;
}
