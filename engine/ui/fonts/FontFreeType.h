#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ui/fonts/Font.h"

struct FT_FaceRec_;
struct FT_LibraryRec_;
struct FT_StrokerRec_;

namespace ax {

enum class GlyphPreload : int32_t {
    Dynamic = 0,
    Basic = 1,
    Latin = 2,
    Custom = 3,
};

// A TrueType or OpenType font rasterised with FreeType; files are read once and shared by every size.
class FontFreeType : public Font {
public:
    static constexpr int32_t kDistanceFieldSpread = 6;

    // Null when the file cannot be used; a failed file is read again on the next request.
    static FontFreeType* create(std::string_view path, int32_t pixelSize, GlyphPreload preload,
        std::string_view customGlyphs, bool distanceField, float outline);
    static FT_LibraryRec_* getLibrary();
    static void shutdownFreeType();

    ~FontFreeType() override;

    FontAtlas* createFontAtlas() override;
    int32_t* getHorizontalKernings(std::u32string_view text, int32_t& outNumLetters) const override;
    int32_t getMaxGlyphHeight() const override { return lineHeight; }

    int32_t getAscender() const { return ascender >> 6; }
    float getOutlineSize() const { return outlineSize; }
    bool isDistanceFieldEnabled() const { return distanceField; }
    const std::string& getFontName() const { return fontName; }

    // A bitmap of one byte per pixel (two with an outline: outline then glyph coverage), or null.
    // Without an outline the bitmap belongs to FreeType and lives until the next glyph is rendered.
    uint8_t* renderGlyphForChar(char32_t code, int32_t& outWidth, int32_t& outHeight, float outRect[4],
        int32_t& outXAdvance);
    uint8_t* renderGlyph(uint32_t index, int32_t& outWidth, int32_t& outHeight, float outRect[4], int32_t& outXAdvance);
    void copyGlyphToPage(uint8_t* page, int32_t x, int32_t y, uint8_t* bitmap, int32_t width, int32_t height,
        int32_t pageWidth) const;

private:
    FontFreeType(bool distanceField, float outline);
    bool loadFontFile(std::string_view path, int32_t pixelSize);
    bool setUpFace(FT_FaceRec_* newFace, std::string_view path, int32_t pixelSize);
    uint8_t* blendOutline(uint32_t index, int32_t& outWidth, int32_t& outHeight, float outRect[4]);

    FT_FaceRec_* face = nullptr;
    FT_StrokerRec_* stroker = nullptr;
    std::string fontName;
    int32_t fontSize = 0;
    bool distanceField;
    float outlineSize = 0.0f;
    int32_t ascender = 0;
    int32_t descender = 0;
    int32_t lineHeight = 0;
    GlyphPreload preload = GlyphPreload::Latin;
    std::string customGlyphs;
    // The library generation that made the face and stroker; after a shutdown they died with it.
    uint32_t generation = 0;
};

}
