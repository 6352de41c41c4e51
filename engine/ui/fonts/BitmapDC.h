#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <tsl/robin_map.h>

#include "ui/fonts/SystemGlyphCache.h"

struct FT_FaceRec_;
struct FT_LibraryRec_;

namespace ax {

// Bits of the format passed to measuring and drawing, with the meanings the text layout gives them.
namespace TextFormat {
constexpr uint32_t CENTER = 0x1;
constexpr uint32_t RIGHT = 0x2;
constexpr uint32_t WORDBREAK = 0x10;
constexpr uint32_t SINGLELINE = 0x20;
constexpr uint32_t NOCLIP = 0x100;
constexpr uint32_t CALCRECT = 0x400;
}

struct TextExtent {
    int32_t width = 0;
    int32_t height = 0;
};

// The process-wide off-screen surface that system-font text is drawn on: an installed face found by
// fontconfig, rendered by FreeType as white coverage on black. A character the face lacks is drawn
// with the face fontconfig offers for it. Faces and rendered glyphs are kept for the next texts; the
// last drawing stays until the next call replaces it. Main thread only.
class BitmapDC {
public:
    // A bitmap side beyond this is refused before it is allocated; no texture could hold it.
    static constexpr int32_t kMaxBitmapSide = 16384;
    // The size of the default face when none is asked for.
    static constexpr int32_t kDefaultFontSize = 11;
    // Faces kept open at once, fallbacks included; past it every face starts over.
    static constexpr size_t kMaxOpenFaces = 32;
    // Characters whose drawing face is kept for the current face; past it the choices start over.
    static constexpr size_t kMaxChosenFaces = 65536;

    static BitmapDC* getInstance();

    BitmapDC(const BitmapDC&) = delete;
    BitmapDC& operator=(const BitmapDC&) = delete;
    ~BitmapDC();

    // An empty name is the default sans-serif family; size 0 keeps the default size. A family that is
    // not installed is substituted by fontconfig. False, with the default face selected, when no face
    // could be opened.
    bool selectFont(std::string_view name, int32_t size, bool bold);
    // The extent of the text in the current face, or the shrunk face with overflow 2; (0, 0) for no text.
    TextExtent measureText(std::u32string_view text, uint32_t format, std::string_view name, int32_t size,
                           int32_t widthLimit, int32_t heightLimit, bool enableWrap, int32_t overflow);
    // Draws UTF-8 text into a new bitmap of the given size (a side of 0 takes the text's own). The
    // alignment code has the horizontal alignment in its low 4 bits (1 left, 2 right, 3 centre) and the
    // vertical one in the next 4 (1 top, 2 bottom, 3 centre). Returns the height drawn, 0 when nothing was.
    int32_t renderText(std::string_view text, TextExtent& size, uint32_t align, std::string_view name,
                       int32_t fontSize, bool enableWrap, int32_t overflow);

    // One coverage byte per pixel, rows from the top, of the last drawing.
    const uint8_t* getBitmap() const { return bitmap.data(); }
    int32_t getBitmapWidth() const { return bitmapWidth; }
    int32_t getBitmapHeight() const { return bitmapHeight; }
    // The file of the current face, as fontconfig resolved it.
    const std::string& getFontFile() const { return fontFile; }
    int32_t getFontSize() const { return fontSize; }
    // The line height of the current face; a text with taller glyphs gets taller lines.
    int32_t getLineHeight() const { return lineHeight; }
    const SystemGlyphCache& getGlyphCache() const { return glyphs; }

private:
    struct Line {
        size_t begin = 0;
        size_t end = 0;
        int32_t width = 0;
    };
    struct OpenFace {
        FT_FaceRec_* face = nullptr;
        uint32_t id = 0;
        int32_t size = 0;
        std::string file;
    };
    // Where a text's lines sit: the highest glyph top above the baseline and the line pitch, never
    // less than the face's own ascender and line height.
    struct VerticalMetrics {
        int32_t ascent = 0;
        int32_t lineHeight = 0;
    };

    BitmapDC();
    bool openFace(std::string_view name, bool bold);
    OpenFace* openFile(const std::string& file, int index);
    void closeFaces();
    void setSize(int32_t size);
    OpenFace* faceFor(char32_t c);
    OpenFace* findFallback(char32_t c);
    // The glyph of c at the current size, rendered on first use; null for control characters and
    // glyphs that do not load. Valid until the next call.
    const SystemGlyph* glyphOf(char32_t c);
    int32_t advanceOf(char32_t c);
    VerticalMetrics verticalMetrics(std::u32string_view text);
    std::vector<Line> layoutLines(std::u32string_view text, uint32_t format, int32_t widthLimit);
    // Greedy word wrap of one paragraph; prefix holds the text's running advance widths.
    static void wrapParagraph(std::u32string_view text, size_t begin, size_t end, int32_t widthLimit,
                              const std::vector<int32_t>& prefix, std::vector<Line>& lines);
    TextExtent extentOf(std::u32string_view text, uint32_t format, int32_t widthLimit);
    void drawLines(std::u32string_view text, uint32_t format, int32_t left, int32_t top, int32_t width,
                   int32_t clipBottom);
    void drawGlyph(char32_t c, int32_t penX, int32_t baseline, int32_t clipBottom);
    void blit(const uint8_t* rows, int32_t pitch, bool mono, const SystemGlyph& glyph, int32_t x0, int32_t y0,
              int32_t clipBottom);

    FT_LibraryRec_* library = nullptr;
    // Every face opened, by file and index; a face stays open for the next text that asks for it.
    std::unordered_map<std::string, OpenFace> faces;
    // The face file fontconfig chose for a family and weight.
    std::unordered_map<std::string, std::string> familyFaces;
    // For the current face: the face drawing each character asked for, itself for those it has (null:
    // no installed face has it).
    tsl::robin_map<char32_t, OpenFace*> fallbacks;
    SystemGlyphCache glyphs;
    uint32_t nextFaceId = 1;
    OpenFace* face = nullptr;
    std::string family;
    bool bold = false;
    std::string fontFile;
    int32_t fontSize = 0;
    int32_t ascender = 0;
    int32_t lineHeight = 0;
    std::vector<uint8_t> bitmap;
    int32_t bitmapWidth = 0;
    int32_t bitmapHeight = 0;
};

}
