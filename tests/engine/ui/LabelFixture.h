#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "base/AutoreleasePool.h"
#include "base/Director.h"
#include "base/PoolManager.h"
#include "renderer/Image.h"
#include "renderer/ProgramManager.h"
#include "renderer/ProgramStateRegistry.h"
#include "renderer/backend/ShaderCache.h"
#include "support/LogCapture.h"
#include "support/TempDirectory.h"
#include "ui/fonts/BMFontConfiguration.h"
#include "ui/fonts/FontAtlasCache.h"

namespace ax::test {

// A .fnt description of a monospaced font: size 10, line height 10, every letter a-z and A-Z an 8x10
// glyph advancing 10 pixels, the space advancing 5 with no glyph.
std::string gridFontDescription(std::string_view extraChars = {});

// Writes a .fnt description and an RGBA page image of solid colour; returns the .fnt path.
std::string writeBitmapFont(const TempDirectory& dir, std::string_view name, std::string_view description,
                            int32_t pageWidth, int32_t pageHeight, uint32_t rgba = 0xffffffff);

struct FilledRect {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
    std::array<uint8_t, 4> rgba;
};

// Writes a transparent RGBA PNG with the rectangles filled (rows from the top).
void writePng(const std::string& path, int32_t width, int32_t height, const std::vector<FilledRect>& rects);

// Labels over bitmap fonts, with the director and caches torn down after each test.
class LabelTestBase : public testing::Test {
protected:
    void TearDown() override
    {
        // Labels still alive at a purge would take fresh atlases from the cache.
        PoolManager::getInstance()->getCurrentPool()->clear();
        FontAtlasCache::purgeCachedData();
        BMFontConfiguration::purgeCache();
        // Programs made on the recording device must not outlive it into a later GL test.
        ProgramManager::destroyInstance();
        ProgramStateRegistry::destroyInstance();
        backend::ShaderCache::destroyInstance();
        Director::destroyInstance();
        Image::setCapabilityOverride(nullptr);
    }

    Image::GpuCapabilities capabilities;
    LogCapture log;
    TempDirectory dir;
};

}
