#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <tsl/robin_map.h>

#include "ui/fonts/Font.h"

struct FT_Bitmap_;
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
    // Fonts still alive keep their own library until they go; the next font gets a new one.
    static void shutdownFreeType();

    ~FontFreeType() override;

    FontAtlas* createFontAtlas() override;
    int32_t* getHorizontalKernings(std::u32string_view text, int32_t& outNumLetters) const override;
    int32_t getMaxGlyphHeight() const override { return lineHeight; }

    int32_t getAscender() const { return ascender >> 6; }
    float getOutlineSize() const { return outlineSize; }
    bool isDistanceFieldEnabled() const { return distanceField; }
    const std::string& getFontName() const { return fontName; }

    // A bitmap of one byte per pixel, rows packed (two with an outline: outline then glyph coverage), or
    // null. Without an outline the bitmap belongs to the font and lives until the next glyph is rendered.
    // A glyph larger than an atlas page gives null with its size.
    uint8_t* renderGlyphForChar(char32_t code, int32_t& outWidth, int32_t& outHeight, float outRect[4],
        int32_t& outXAdvance);
    uint8_t* renderGlyph(uint32_t index, int32_t& outWidth, int32_t& outHeight, float outRect[4], int32_t& outXAdvance);
    void copyGlyphToPage(uint8_t* page, int32_t x, int32_t y, uint8_t* bitmap, int32_t width, int32_t height,
        int32_t pageWidth) const;

private:
    FontFreeType(bool distanceField, float outline);
    bool loadFontFile(std::string_view path, int32_t pixelSize);
    bool setUpFace(FT_FaceRec_* newFace, std::string_view path, int32_t pixelSize);
    int32_t kerningOf(char32_t left, char32_t right) const;
    uint8_t* blendOutline(uint32_t index, int32_t& outWidth, int32_t& outHeight, float outRect[4]);
    static std::shared_ptr<FT_LibraryRec_> sharedLibrary();
    // Copies a gray or mono glyph into glyphPixels as one byte per pixel; other pixel modes are refused.
    bool unpackGlyphBitmap(const FT_Bitmap_& bitmap);

    // Declared first so that it goes last, after the face and stroker made on it.
    std::shared_ptr<FT_LibraryRec_> ownLibrary;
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
    std::vector<uint8_t> glyphPixels;
    bool reportedPixelMode = false;
    // Kerning in pixels by pair of characters (left in the high half), so that text laid out again
    // asks FreeType nothing; bounded, since the characters come from outside.
    // The key's low half alone would put every pair ending in one character into one bucket.
    struct PairHash {
        size_t operator()(uint64_t key) const
        {
            key ^= key >> 29;
            key *= 0xbf58476d1ce4e5b9ULL;
            return size_t(key ^ (key >> 32));
        }
    };
    mutable tsl::robin_map<uint64_t, int32_t, PairHash> pairKernings;
    static constexpr size_t kMaxKernedPairs = 65536;
};

}
