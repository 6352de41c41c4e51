/*
 * Looks font atlases up by a string key made from the font path and some of its parameters, and
 * builds a missing one through its font. Each atlasFor call makes the key, tries findAtlas and
 * falls back to cacheAtlas, which stores the new atlas in one static map. Callers get a borrowed
 * pointer; a reference they take comes back through releaseAtlas, and purgeCachedData empties the
 * map.
 */
#include "ui/FontAtlasCache.h"

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/Director.h"
#include "ui/FontAtlas.h"
#include "ui/FontFNT.h"
#include "ui/FontFreeType.h"
#include "ui/FreeTypeConfig.h"

namespace ax {

namespace {

// Each entry holds the reference its atlas was created with.
std::unordered_map<std::string, FontAtlas*>& atlasMap()
{
    static std::unordered_map<std::string, FontAtlas*> atlases;
    return atlases;
}

// A font or atlas that cannot be made is not cached, so the next request for the key tries again.
FontAtlas* cacheAtlas(std::string key, Font* font)
{
    if (!font)
        return nullptr;
    FontAtlas* atlas = font->createFontAtlas();
    if (!atlas)
        return nullptr;
    atlasMap().emplace(std::move(key), atlas);
    return atlas;
}

}

namespace {

int32_t pixelSize(const FreeTypeConfig& config)
{
    // A distance-field atlas is built at faceSize whatever fontSize is, so labels of different
    // sizes share it. Other sizes lose their fraction before scaling: 24.9 at factor 2 gives 48,
    // not 49.
    const int32_t size = config.distanceFieldEnabled ? config.faceSize : int32_t(config.fontSize);
    return int32_t(float(size) * Director::getInstance()->getContentScaleFactor());
}

}

std::string FontAtlasCache::freeTypeKey(const FreeTypeConfig& config)
{
    // The outline stays out of this key because atlasForFreeType builds distance-field atlases
    // with an outline of 0.
    if (config.distanceFieldEnabled)
        return fmt::format("df {} {}", pixelSize(config), config.fontFilePath);
    return fmt::format("{} {} {}", pixelSize(config), config.outlineSize, config.fontFilePath);
}

FontAtlas* FontAtlasCache::atlasForFreeType(const FreeTypeConfig& config)
{
    std::string key = freeTypeKey(config);
    if (FontAtlas* atlas = findAtlas(key))
        return atlas;
    const float outline = config.distanceFieldEnabled ? 0.0f : float(config.outlineSize);
    return cacheAtlas(std::move(key), FontFreeType::create(config.fontFilePath, pixelSize(config), config.preloadGlyphs,
        config.customGlyphs, config.distanceFieldEnabled, outline));
}

std::string FontAtlasCache::bmFontKey(std::string_view fntPath, const Rect& imageRectInPixels)
{
    return fmt::format("{:.2f} {:.2f} {}", imageRectInPixels.origin.x, imageRectInPixels.origin.y, fntPath);
}

FontAtlas* FontAtlasCache::findAtlas(std::string_view key)
{
    const auto found = atlasMap().find(std::string(key));
    return found == atlasMap().end() ? nullptr : found->second;
}

FontAtlas* FontAtlasCache::atlasForBMFont(std::string_view fntPath)
{
    return atlasForBMFontRect(fntPath, Rect(), false);
}

FontAtlas* FontAtlasCache::atlasForBMFontRect(std::string_view fntPath, const Rect& imageRectInPixels, bool imageRotated)
{
    std::string key = bmFontKey(fntPath, imageRectInPixels);
    if (FontAtlas* atlas = findAtlas(key))
        return atlas;
    return cacheAtlas(std::move(key), FontFNT::createWithRect(fntPath, imageRectInPixels, imageRotated));
}

bool FontAtlasCache::releaseAtlas(FontAtlas* atlas)
{
    if (!atlas)
        return false;
    // At the last reference the release below destroys the atlas, so its entry goes first; with
    // more references the entry stays and the atlas remains cached.
    if (atlas->getReferenceCount() == 1) {
        auto& atlases = atlasMap();
        for (auto it = atlases.begin(); it != atlases.end(); ++it)
            if (it->second == atlas) {
                atlases.erase(it);
                break;
            }
    }
    atlas->release();
    return true;
}

void FontAtlasCache::purgeCachedData()
{
    // A release may run code that asks the cache again, so the map is handled through a copy.
    std::vector<std::pair<std::string, FontAtlas*>> entries(atlasMap().begin(), atlasMap().end());
    atlasMap().clear();
    for (auto& [key, atlas] : entries) {
        // Labels still holding the atlas rebuild their letters on the events its purge sends.
        const bool inUse = atlas->getReferenceCount() != 1;
        // The count is read first, as the atlas may be gone after this.
        atlas->release();
        if (inUse)
            atlas->purgeTexturesAtlas();
    }
}

}
