#pragma once

#include <string>
#include <string_view>

#include "base/Rect.h"

namespace ax {

class FontAtlas;
struct FreeTypeConfig;

// One font atlas per font and its parameters, shared by every label that asks for the same.
// Results are borrowed: a caller that keeps an atlas retains it and gives it back with releaseAtlas.
class FontAtlasCache {
public:
    static FontAtlas* atlasForFreeType(const FreeTypeConfig& config);
    static FontAtlas* atlasForBMFont(std::string_view fntPath);
    static FontAtlas* atlasForBMFontRect(std::string_view fntPath, const Rect& imageRectInPixels, bool imageRotated);
    static bool releaseAtlas(FontAtlas* atlas);
    static void purgeCachedData();

    static std::string freeTypeKey(const FreeTypeConfig& config);
    static std::string bmFontKey(std::string_view fntPath, const Rect& imageRectInPixels);
    static FontAtlas* findAtlas(std::string_view key);
};

}
