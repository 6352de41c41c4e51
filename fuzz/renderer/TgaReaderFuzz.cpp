// The TGA reader on a whole file; a readable image has its pixels walked and converted to RGBA8 as the
// image loader does, then both blocks are freed as the caller must.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "renderer/PixelFormatUtils.h"
#include "renderer/decoders/TgaReader.h"
#include "support/DrainedPool.h"
#include "support/FuzzEnvironment.h"

using ax::backend::PixelFormat;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kelvor::fuzz::DrainedPool drainedPool;
    kelvor::fuzz::FuzzEnvironment::get();
    if (size > kelvor::fuzz::FuzzEnvironment::kMaxInputBytes)
        return 0;
    ax::TgaImage* image = ax::read_tga(data, uint32_t(size));
    if (!image)
        return 0;
    if (image->status == ax::kTgaOk) {
        const size_t bytesPerPixel = image->pixelDepth / 8u;
        const size_t length = size_t(image->width) * size_t(image->height) * bytesPerPixel;
        if (image->width <= 0 || image->height <= 0 || bytesPerPixel == 0 || bytesPerPixel > 4 || image->flipped != 0)
            __builtin_trap();
        size_t digest = 0;
        for (size_t i = 0; i < length; ++i)
            digest += image->imageData[i];
        kelvor::fuzz::FuzzEnvironment::keep(digest);
        static constexpr PixelFormat kByDepth[] = {PixelFormat::R8, PixelFormat::RGB5A1, PixelFormat::RGB8, PixelFormat::RGBA8};
        uint8_t* converted = nullptr;
        size_t convertedLength = 0;
        ax::backend::PixelFormatUtils::convertDataToFormat(image->imageData, length, kByDepth[bytesPerPixel - 1],
            PixelFormat::RGBA8, &converted, &convertedLength);
        if (converted != image->imageData)
            std::free(converted);
        std::free(image->imageData);
    }
    std::free(image);
    return 0;
}
