#pragma once

#include <cstdint>
#include <string_view>

#include "base/Object.h"

namespace ax {

class FontAtlas;

// What the three font kinds (bitmap, TrueType, character map) offer labels through their atlas.
class Font : public Object {
public:
    // A new atlas owning one reference for the caller, or null.
    virtual FontAtlas* createFontAtlas() = 0;
    // A new array of one kerning amount per letter (entry i goes before letter i), or null.
    virtual int32_t* getHorizontalKernings(std::u32string_view text, int32_t& outNumLetters) const = 0;
    virtual int32_t getMaxGlyphHeight() const { return 0; }
};

}
