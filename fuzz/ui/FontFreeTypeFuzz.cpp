// The TrueType and bitmap font reader on a whole file: the first byte picks the pixel size (bits 0-5:
// 4 to 67 pixels), a distance field (bit 6) or else an outline of one pixel (bit 7). A face that loads
// has letters of several scripts rendered into its atlas pages and its kernings read, as a label does.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "base/AutoreleasePool.h"
#include "base/PoolManager.h"
#include "support/FuzzEnvironment.h"
#include "ui/fonts/Font.h"
#include "ui/fonts/FontAtlas.h"
#include "ui/fonts/FontAtlasCache.h"
#include "ui/fonts/FreeTypeConfig.h"

namespace {

constexpr std::u32string_view kLetters = U"Hg Wy.,!?0123456789\u00C5\u00E9\u00DF\u0150\u014A\u0416\u03A9\u4E2D\u6587\u3042";

size_t digestOf(const ax::FontAtlas& atlas)
{
    size_t digest = std::bit_cast<uint32_t>(atlas.getLineHeight());
    for (char32_t letter : kLetters) {
        ax::FontLetterDefinition definition;
        if (atlas.getLetterDefinitionForChar(letter, definition))
            digest += std::bit_cast<uint32_t>(definition.U + definition.V + definition.width + definition.height) +
                      uint32_t(definition.xAdvance);
    }
    const uint8_t* page = atlas.getPageBuffer();
    for (size_t i = 0; page && i < size_t(ax::FontAtlas::kPageWidth) * 4; i += 13)
        digest += page[i];
    return digest;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto& environment = kelvor::fuzz::FuzzEnvironment::get();
    if (size < 1 || size > kelvor::fuzz::FuzzEnvironment::kMaxInputBytes)
        return 0;
    kelvor::fuzz::FuzzEnvironment::useRecordingDevice();
    const uint8_t selector = data[0];
    ax::FreeTypeConfig config;
    config.fontFilePath = environment.writeFile("font.ttf", data + 1, size - 1);
    config.fontSize = float(4 + (selector & 0x3F));
    config.faceSize = 4 + (selector & 0x3F);
    config.distanceFieldEnabled = (selector & 0x40) != 0;
    config.outlineSize = (selector & 0x80) != 0 ? 1 : 0;
    config.preloadGlyphs = ax::GlyphPreload::Dynamic;
    if (ax::FontAtlas* atlas = ax::FontAtlasCache::atlasForFreeType(config)) {
        atlas->prepareLetterDefinitions(kLetters);
        size_t digest = digestOf(*atlas);
        int32_t letters = 0;
        std::unique_ptr<int32_t[]> kernings(atlas->getFont()->getHorizontalKernings(kLetters, letters));
        for (int32_t i = 0; kernings && i < letters; ++i)
            digest += uint32_t(kernings[size_t(i)]);
        kelvor::fuzz::FuzzEnvironment::keep(digest);
    }
    ax::FontAtlasCache::purgeCachedData();
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    return 0;
}
