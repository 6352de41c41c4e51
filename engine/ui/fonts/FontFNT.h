#pragma once

#include <string_view>

#include "base/math/Rect.h"
#include "ui/fonts/Font.h"

namespace ax {

class BMFontConfiguration;

// A bitmap font: a cached ".fnt" description over its page image, or over a rectangle of a larger texture.
class FontFNT : public Font {
public:
    // Null when the description cannot be read; the rectangle is in pixels, the zero rectangle is the whole page.
    static FontFNT* createWithRect(std::string_view path, const Rect& imageRectInPixels, bool imageRotated);
    // The glyphs lie inside a registered sprite frame; null when the description or the frame is missing.
    static FontFNT* createWithFrame(std::string_view path, std::string_view frameName);

    ~FontFNT() override;

    FontAtlas* createFontAtlas() override;
    int32_t* getHorizontalKernings(std::u32string_view text, int32_t& outNumLetters) const override;
    int32_t getOriginalFontSize() const;
    const BMFontConfiguration* getConfiguration() const { return configuration; }

private:
    FontFNT(BMFontConfiguration* configuration, const Rect& imageRect, bool imageRotated);

    BMFontConfiguration* configuration;
    Rect imageRect;
    bool imageRotated;
    float fontSize;
};

}
