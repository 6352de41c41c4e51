#include "ui/FontAtlasCache.h"

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "ui/FontAtlas.h"
#include "ui/FontFNT.h"

namespace ax {

namespace {

// Each entry holds the reference its atlas was created with.
std::unordered_map<std::string, FontAtlas*>& atlasMap()
{
    static std::unordered_map<std::string, FontAtlas*> atlases;
    return atlases;
}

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
    for (auto& [key, atlas] : entries)
        atlas->release();
}

}
