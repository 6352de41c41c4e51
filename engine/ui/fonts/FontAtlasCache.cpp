/*
 * Hands out shared font atlases from one process-wide map from text keys to atlases. An atlasFor
 * function builds a key from the parameters, looks it up with findAtlas and, on a miss, makes a
 * font and passes it to cacheAtlas, which asks the font for its atlas and stores it. The map holds
 * one reference to a stored atlas and callers add their own, so the reference count tells
 * releaseAtlas and purgeCachedData whether labels still use it. A font or atlas that cannot be
 * made is not stored, so the next request tries again.
 */
#include "ui/fonts/FontAtlasCache.h"

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/Director.h"
#include "renderer/Texture2D.h"
#include "ui/fonts/FontAtlas.h"
#include "ui/fonts/FontCharMap.h"
#include "ui/fonts/FontFNT.h"
#include "ui/fonts/FontFreeType.h"
#include "ui/fonts/FreeTypeConfig.h"
#include "ui/fonts/SystemTextAtlas.h"

namespace ax {

namespace {

// Each entry holds the reference its atlas was created with.
std::unordered_map<std::string, FontAtlas*>& atlasMap()
{
    // Built on first use, so the map does not depend on the order in which static objects are set
    // up.
    static std::unordered_map<std::string, FontAtlas*> atlases;
    return atlases;
}

// A null font, as a failed create returns, passes through as a null atlas. The callers look the
// key up first: emplace leaves an existing entry in place and would not store the new atlas.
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

float contentScale()
{
    return Director::getInstance()->getContentScaleFactor();
}

// The size is cut to a whole number before and after scaling: 15 at a factor of 1.5 gives 22. The
// key and the font creation both use this result, so the two cannot disagree.
int32_t pixelSize(const FreeTypeConfig& config, float contentScaleFactor)
{
    const int32_t size = config.distanceFieldEnabled ? config.faceSize : int32_t(config.fontSize);
    return int32_t(float(size) * contentScaleFactor);
}

}

std::string FontAtlasCache::freeTypeKey(const FreeTypeConfig& config)
{
    return freeTypeKey(config, contentScale());
}

// The path comes last, so spaces in it cannot be confused with the fields before it. Size 24 with
// outline 1 at a factor of 2 gives "48 1 a.ttf"; a distance-field font with face size 24 gives "df
// 48 a.ttf".
std::string FontAtlasCache::freeTypeKey(const FreeTypeConfig& config, float contentScaleFactor)
{
    const int32_t size = pixelSize(config, contentScaleFactor);
    if (config.distanceFieldEnabled)
        return fmt::format("df {} {}", size, config.fontFilePath);
    return fmt::format("{} {} {}", size, config.outlineSize, config.fontFilePath);
}

FontAtlas* FontAtlasCache::atlasForFreeType(const FreeTypeConfig& config)
{
    std::string key = freeTypeKey(config);
    if (FontAtlas* atlas = findAtlas(key))
        return atlas;
    // The distance-field key carries no outline size, so the font is made without an outline too,
    // and requests that differ just in outline can share it.
    const float outline = config.distanceFieldEnabled ? 0.0f : float(config.outlineSize);
    return cacheAtlas(std::move(key), FontFreeType::create(config.fontFilePath, pixelSize(config, contentScale()), config.preloadGlyphs,
        config.customGlyphs, config.distanceFieldEnabled, outline));
}

// Two fixed decimals give equal origins equal text: an origin of (12, 34.5) starts the key with
// "12.00 34.50".
std::string FontAtlasCache::bmFontKey(std::string_view fntPath, const Rect& imageRectInPixels)
{
    return fmt::format("{:.2f} {:.2f} {}", imageRectInPixels.origin.x, imageRectInPixels.origin.y, fntPath);
}

// The result is borrowed, null on a miss, and its reference count is unchanged.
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

std::string FontAtlasCache::bmFontFrameKey(std::string_view fntPath, std::string_view frameName)
{
    return fmt::format("{} {}", frameName, fntPath);
}

FontAtlas* FontAtlasCache::atlasForBMFontFrame(std::string_view fntPath, std::string_view frameName)
{
    std::string key = bmFontFrameKey(fntPath, frameName);
    if (FontAtlas* atlas = findAtlas(key))
        return atlas;
    return cacheAtlas(std::move(key), FontFNT::createWithFrame(fntPath, frameName));
}

FontAtlas* FontAtlasCache::atlasForCharMapPlist(std::string_view plistPath)
{
    if (FontAtlas* atlas = findAtlas(plistPath))
        return atlas;
    return cacheAtlas(std::string(plistPath), FontCharMap::createWithPlist(plistPath));
}

std::string FontAtlasCache::charMapFileKey(std::string_view imagePath, int32_t itemWidth, int32_t itemHeight,
                                           int32_t firstCode)
{
    return fmt::format("{} {} {} {}", itemWidth, itemHeight, firstCode, imagePath);
}

FontAtlas* FontAtlasCache::atlasForCharMapFile(std::string_view imagePath, int32_t itemWidth, int32_t itemHeight,
                                               int32_t firstCode)
{
    std::string key = charMapFileKey(imagePath, itemWidth, itemHeight, firstCode);
    if (FontAtlas* atlas = findAtlas(key))
        return atlas;
    return cacheAtlas(std::move(key), FontCharMap::createWithFile(imagePath, itemWidth, itemHeight, firstCode));
}

std::string FontAtlasCache::charMapTextureKey(const Texture2D* texture, int32_t itemWidth, int32_t itemHeight,
                                              int32_t firstCode)
{
    // The GPU texture's address names the texture: it stays the same when the texture is filled again.
    const auto address = reinterpret_cast<uintptr_t>(texture->getBackendTexture());
    return fmt::format("name:{}_{}_{}_{}", address, itemWidth, itemHeight, firstCode);
}

FontAtlas* FontAtlasCache::atlasForCharMapTexture(Texture2D* texture, int32_t itemWidth, int32_t itemHeight,
                                                  int32_t firstCode)
{
    if (!texture)
        return nullptr;
    std::string key = charMapTextureKey(texture, itemWidth, itemHeight, firstCode);
    if (FontAtlas* atlas = findAtlas(key))
        return atlas;
    return cacheAtlas(std::move(key), FontCharMap::createWithTexture(texture, itemWidth, itemHeight, firstCode));
}

// Gives back one reference. With a count of 2, the caller's and the map's, the atlas drops to 1
// and stays cached for the next label.
bool FontAtlasCache::releaseAtlas(FontAtlas* atlas)
{
    if (!atlas)
        return false;
    // This release will destroy the atlas, so its entry goes first; otherwise findAtlas would
    // return a dangling pointer. An atlas that a purge already took out of the map is simply not
    // found.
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
    // Labels keep drawing from the pages their sprites retain until they lay out again.
    SystemTextAtlas::destroyInstance();
    // A release may run code that asks the cache again, so the map is handled through a copy.
    std::vector<std::pair<std::string, FontAtlas*>> entries(atlasMap().begin(), atlasMap().end());
    atlasMap().clear();
    for (auto& [key, atlas] : entries) {
        // Labels still holding the atlas rebuild their letters on the events its purge sends.
        const bool inUse = atlas->getReferenceCount() != 1;
        atlas->release();
        if (inUse)
            atlas->purgeTexturesAtlas();
    }
}

}
