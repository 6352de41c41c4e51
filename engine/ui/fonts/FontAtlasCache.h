/*
 * Finds or creates shared font atlases through static functions, with no object to construct. The
 * key functions are public, so a caller can build the same key as the matching atlasFor function
 * and pass it to findAtlas, which looks without creating. Requests whose keys are equal get the
 * same atlas, and a request that fails returns null.
 */
#pragma once

#include <string>
#include <cstdint>
#include <string_view>

#include "base/math/Rect.h"

namespace ax {

class FontAtlas;
class Texture2D;
struct FreeTypeConfig;

// One font atlas per font and its parameters, shared by every label that asks for the same.
// Results are borrowed: a caller that keeps an atlas retains it and gives it back with releaseAtlas.
class FontAtlasCache {
public:
    static FontAtlas* atlasForFreeType(const FreeTypeConfig& config);
    static FontAtlas* atlasForBMFont(std::string_view fntPath);
    static FontAtlas* atlasForBMFontRect(std::string_view fntPath, const Rect& imageRectInPixels, bool imageRotated);
    static FontAtlas* atlasForBMFontFrame(std::string_view fntPath, std::string_view frameName);
    static FontAtlas* atlasForCharMapPlist(std::string_view plistPath);
    static FontAtlas* atlasForCharMapFile(std::string_view imagePath, int32_t itemWidth, int32_t itemHeight,
                                          int32_t firstCode);
    static FontAtlas* atlasForCharMapTexture(Texture2D* texture, int32_t itemWidth, int32_t itemHeight,
                                             int32_t firstCode);
    // False just for a null atlas; otherwise one reference is given up and the pointer must not be
    // used unless the caller holds another.
    static bool releaseAtlas(FontAtlas* atlas);
    static void purgeCachedData();

    static std::string freeTypeKey(const FreeTypeConfig& config);
    // Takes the factor as an argument, so a key can be built for a content scale other than the
    // director's current one.
    static std::string freeTypeKey(const FreeTypeConfig& config, float contentScaleFactor);
    static std::string bmFontKey(std::string_view fntPath, const Rect& imageRectInPixels);
    static std::string bmFontFrameKey(std::string_view fntPath, std::string_view frameName);
    static std::string charMapFileKey(std::string_view imagePath, int32_t itemWidth, int32_t itemHeight,
                                      int32_t firstCode);
    static std::string charMapTextureKey(const Texture2D* texture, int32_t itemWidth, int32_t itemHeight,
                                         int32_t firstCode);
    static FontAtlas* findAtlas(std::string_view key);
};

}
