/*
 * Loads generated image files as bytes and ties two process-wide ax::Image settings, the
 * capability override and the premultiplied mask, to the lifetime of stack objects. A capabilities
 * value from either builder is handed to the scoped override, which must live for as long as the
 * decoding it is meant to steer.
 */
#pragma once

// The generated image corpus (see fixtures/make_image_fixtures.py) and a scoped capability override
// that makes the decoders take the software or the GPU paths.

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "renderer/Image.h"

inline std::string imageFixturePath(const std::string& name)
{
    return std::string(KELVOR_IMAGE_FIXTURES) + "/" + name;
}

inline std::vector<uint8_t> readImageFixture(const std::string& name)
{
    // A file that cannot be opened gives an empty vector rather than an error.
    std::ifstream file(imageFixturePath(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

inline ax::Image::GpuCapabilities softwareGpu(int32_t maxTextureSize = 4096)
{
    // The flags keep the defaults of GpuCapabilities.
    ax::Image::GpuCapabilities capabilities;
    capabilities.maxTextureSize = maxTextureSize;
    return capabilities;
}

inline ax::Image::GpuCapabilities fullGpu(int32_t maxTextureSize = 4096)
{
    // Filled by position, so adding or moving a field in GpuCapabilities shifts these values.
    ax::Image::GpuCapabilities capabilities{true, true, true, true, true, true, true, true, maxTextureSize};
    return capabilities;
}

class ScopedGpuCapabilities {
public:
    explicit ScopedGpuCapabilities(const ax::Image::GpuCapabilities& capabilities) { ax::Image::setCapabilityOverride(&capabilities); }
    // Sets null, not the previous pointer, so an outer scope's override is not put back when an
    // inner one ends.
    ~ScopedGpuCapabilities() { ax::Image::setCapabilityOverride(nullptr); }
    ScopedGpuCapabilities(const ScopedGpuCapabilities&) = delete;
    ScopedGpuCapabilities& operator=(const ScopedGpuCapabilities&) = delete;
};

// Keeps the process-wide premultiplied mask as a test found it.
class ScopedPremultipliedMask {
public:
    explicit ScopedPremultipliedMask(uint32_t mask) : saved(ax::Image::getCompressedFormatsPremultiplied())
    {
        // Every bit is cleared first so that bits already on but absent from mask do not stay on.
        ax::Image::setCompressedFormatsPremultiplied(~0u, false);
        ax::Image::setCompressedFormatsPremultiplied(mask, true);
    }
    ~ScopedPremultipliedMask()
    {
        ax::Image::setCompressedFormatsPremultiplied(~0u, false);
        ax::Image::setCompressedFormatsPremultiplied(saved, true);
    }
    ScopedPremultipliedMask(const ScopedPremultipliedMask&) = delete;
    ScopedPremultipliedMask& operator=(const ScopedPremultipliedMask&) = delete;

private:
    // Read in the initializer list, before the constructor body changes the mask.
    uint32_t saved;
};
