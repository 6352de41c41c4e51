#pragma once

#include <cstdint>
#include <string>

#include "ui/fonts/FontFreeType.h"

namespace ax {

// The TrueType font a label asks the font atlas cache for.
struct FreeTypeConfig {
    std::string fontFilePath;
    std::string customGlyphs;
    GlyphPreload preloadGlyphs = GlyphPreload::Dynamic;
    float fontSize = 12.0f;
    // Pixel size of distance-field atlases.
    int32_t faceSize = 32;
    int32_t outlineSize = 0;
    bool distanceFieldEnabled = false;
    bool italics = false;
    bool bold = false;
    bool underline = false;
    bool strikethrough = false;
};

}
