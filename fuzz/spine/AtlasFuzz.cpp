// The atlas reader on caller bytes, with a texture loader that hands each page a texture, then every
// region's texture coordinates.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "spine/runtime/Atlas.h"
#include "spine/runtime/TextureLoader.h"
#include "support/DrainedPool.h"
#include "support/FuzzEnvironment.h"

namespace {

// The loader points each page's texture at its own counter, so the pointer is non-null without a
// graphics device, and unload() ignores what it is handed.
class CountingTextureLoader : public spine::TextureLoader {
public:
    void load(spine::AtlasPage& page, const std::string&) override
    {
        page.texture = &loaded;
        ++loaded;
    }
    void unload(void*) override { --loaded; }

    int loaded = 0;
};

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kelvor::fuzz::DrainedPool drainedPool;
    kelvor::fuzz::FuzzEnvironment::get();
    if (size > kelvor::fuzz::FuzzEnvironment::kMaxInputBytes)
        return 0;
    // Declared outside the block because the atlas holds on to this loader and unloads its pages
    // through it when the block ends.
    CountingTextureLoader textures;
    {
        std::unique_ptr<spine::Atlas> atlas(
            spine::Atlas::create(std::string_view(reinterpret_cast<const char*>(data), size), "dir/", &textures));
        if (!atlas)
            return 0;
        size_t digest = 0;
        for (const auto& region : atlas->getRegions()) {
            float u = 0, v = 0;
            region->imageToUV(static_cast<float>(region->originalWidth), static_cast<float>(region->originalHeight), u, v);
            // Comparing turns each coordinate into 0 or 1; a NaN or huge float has no valid
            // conversion to size_t.
            digest += static_cast<size_t>(u >= 0) + static_cast<size_t>(v >= 0) + region->page->name.size();
        }
        kelvor::fuzz::FuzzEnvironment::keep(digest);
    }
    // Loads and unloads must balance once the atlas is gone: two pages loaded and one unloaded
    // would leave 1 and trap.
    if (textures.loaded != 0)
        __builtin_trap();
    return 0;
}
