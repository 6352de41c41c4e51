/*
 * Opens font files with FreeType and renders single glyphs as coverage, distance-field or outlined
 * bitmaps for an atlas. Fonts share one library and, per path, one copy of the file's bytes with a
 * use count; both must outlive the faces made from them. create runs loadFontFile and setUpFace,
 * createFontAtlas preloads the chosen characters, and renderGlyph then serves single glyphs, going
 * through unpackGlyphBitmap and, for outlined fonts, blendOutline. copyGlyphToPage finishes the
 * path by copying the pixels to a page and freeing an outlined bitmap.
 */
#include "ui/fonts/FontFreeType.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_FONT_FORMATS_H
#include FT_GLYPH_H
#include FT_MODULE_H
#include FT_OUTLINE_H
#include FT_STROKER_H

#include "base/Data.h"
#include "base/Director.h"
#include "base/Log.h"
#include "base/StringUtils.h"
#include "platform/FileUtils.h"
#include "ui/fonts/FontAtlas.h"

namespace ax {

namespace {

// FreeType reads a memory face straight from these bytes without copying them, so they stay until
// the last font using the path gives up its use.
struct FontData {
    Data bytes;
    int32_t uses = 0;
};

// Every face holds a reference too, so that a shutdown with fonts alive frees the library only
// after their faces.
std::shared_ptr<FT_LibraryRec_> library;
// The transparent comparison lets a string_view be looked up without making a string. Map nodes do
// not move, so adding another font leaves the bytes under open faces in place.
std::map<std::string, FontData, std::less<>> fontDataCache;

void releaseFontData(std::string_view path)
{
    auto found = fontDataCache.find(path);
    if (found != fontDataCache.end() && --found->second.uses <= 0)
        fontDataCache.erase(found);
}

// Returns UTF-8 text. The loop covers 0x23 to 0x7E; the space, the exclamation mark and the double
// quote are added separately, which completes printable ASCII.
std::string preloadText(GlyphPreload preload, const std::string& custom)
{
    std::string basic;
    for (char c = 0x23; c <= 0x7E; ++c)
        basic += c;
    switch (preload) {
    case GlyphPreload::Basic:
        return "!\"" + basic + " ";
    case GlyphPreload::Latin: {
        std::u32string latin = U"\"!";
        for (char c : basic)
            latin += char32_t(c);
        for (char32_t c = 0xA1; c <= 0xFE; ++c)
            latin += c;
        latin += U' ';
        std::string utf8;
        for (char32_t c : latin) {
            if (c < 0x80) {
                utf8 += char(c);
            } else {
                // Two bytes are enough because the codes end at 0xFE: 0xE9 becomes 0xC3 0xA9.
                utf8 += char(0xC0 | (c >> 6));
                utf8 += char(0x80 | (c & 0x3F));
            }
        }
        return utf8;
    }
    case GlyphPreload::Custom:
        return custom;
    // No text means that createFontAtlas renders nothing in advance.
    case GlyphPreload::Dynamic:
        break;
    }
    return {};
}

}

FT_Library FontFreeType::getLibrary()
{
    return sharedLibrary().get();
}

// Null when FreeType cannot start, and tried again on the next call. After a shutdown the next
// font gets a new library while older fonts keep theirs.
std::shared_ptr<FT_LibraryRec_> FontFreeType::sharedLibrary()
{
    if (library)
        return library;
    FT_Library made = nullptr;
    if (FT_Init_FreeType(&made) != 0)
        return nullptr;
    // Set once, when the library is made, so a later change of content scale does not alter the
    // spread of a living library.
    FT_Int spread = FT_Int(kDistanceFieldSpread * Director::getInstance()->getContentScaleFactor());
    FT_Property_Set(made, "sdf", "spread", &spread);
    FT_Property_Set(made, "bsdf", "spread", &spread);
    library = std::shared_ptr<FT_LibraryRec_>(made, FT_Done_FreeType);
    return library;
}

void FontFreeType::shutdownFreeType()
{
    // Live fonts keep their library and their file's bytes: those go with the last font.
    library.reset();
}

FontFreeType* FontFreeType::create(std::string_view path, int32_t pixelSize, GlyphPreload preload,
    std::string_view customGlyphs, bool distanceField, float outline)
{
    auto* font = new FontFreeType(distanceField, outline);
    font->preload = preload;
    if (preload == GlyphPreload::Custom)
        font->customGlyphs = std::string(customGlyphs);
    if (!font->loadFontFile(path, pixelSize)) {
        // The destructor has no face to close here, and fontName is still empty, so it does not
        // give up a second time the use that loadFontFile already returned.
        font->release();
        return nullptr;
    }
    font->autorelease();
    return font;
}

FontFreeType::FontFreeType(bool distanceField, float outline) : ownLibrary(sharedLibrary()), distanceField(distanceField)
{
    if (outline <= 0.0f || !ownLibrary)
        return;
    outlineSize = outline * Director::getInstance()->getContentScaleFactor();
    if (FT_Stroker_New(ownLibrary.get(), &stroker) != 0) {
        stroker = nullptr;
        return;
    }
    // The radius is in 1/64 pixel: an outline of 1.5 pixels is passed as 96.
    FT_Stroker_Set(stroker, FT_Fixed(outlineSize * 64), FT_STROKER_LINECAP_ROUND, FT_STROKER_LINEJOIN_ROUND, 0);
}

// The face closes before its bytes can be erased. The library reference is a member, so it is
// dropped after this body, when stroker and face are gone.
FontFreeType::~FontFreeType()
{
    if (stroker)
        FT_Stroker_Done(stroker);
    if (face)
        FT_Done_Face(face);
    if (!fontName.empty())
        releaseFontData(fontName);
}

bool FontFreeType::loadFontFile(std::string_view path, int32_t pixelSize)
{
    FT_Library ft = ownLibrary.get();
    if (!ft)
        return false;
    auto entry = fontDataCache.find(path);
    if (entry == fontDataCache.end()) {
        entry = fontDataCache.emplace(std::string(path), FontData{}).first;
        entry->second.bytes = FileUtils::getInstance()->getDataFromFile(path);
    }
    // Counted before the face is opened, so both failure paths below undo it with the same
    // releaseFontData call.
    ++entry->second.uses;
    // A file that does not load is forgotten, so the next request reads it again.
    FT_Face newFace = nullptr;
    if (entry->second.bytes.isNull()
        || FT_New_Memory_Face(ft, entry->second.bytes.getBytes(), FT_Long(entry->second.bytes.getSize()), 0, &newFace) != 0) {
        releaseFontData(path);
        return false;
    }
    // setUpFace has already closed the face when it fails, so just the use count is left to undo.
    if (!setUpFace(newFace, path, pixelSize)) {
        releaseFontData(path);
        return false;
    }
    return true;
}

// Takes over the face on success and closes it on failure. The members are set only after the
// checks, so a refused face is never closed again by the destructor.
bool FontFreeType::setUpFace(FT_Face newFace, std::string_view path, int32_t pixelSize)
{
    const bool unicode = newFace->charmap && newFace->charmap->encoding == FT_ENCODING_UNICODE;
    // At 72 dots per inch a point is a pixel, so both calls ask for the same size. The second
    // takes 1/64 units: 24 becomes 1536.
    const bool sized = unicode
        && (distanceField ? FT_Set_Pixel_Sizes(newFace, 0, FT_UInt(pixelSize))
                          : FT_Set_Char_Size(newFace, 0, FT_F26Dot6(pixelSize) * 64, 72, 72))
            == 0;
    if (!sized) {
        FT_Done_Face(newFace);
        logInfo("{}Init font '{}' failed, only unicode ttf/ttc was supported.\n", path);
        return false;
    }
    face = newFace;
    fontSize = pixelSize;
    fontName = std::string(path);
    const char* format = FT_Get_Font_Format(face);
    if (format && std::strcmp(format, "TrueType") == 0) {
        // Scales the font-unit value to 1/64 pixel and rounds it to a whole pixel: 1000 becomes
        // 1032 & ~63 = 1024, which is 16 pixels.
        ascender = int32_t((FT_MulFix(face->ascender, face->size->metrics.y_scale) + 32) & ~63);
        descender = int32_t((FT_MulFix(face->descender, face->size->metrics.y_scale) + 32) & ~63);
    } else {
        ascender = int32_t(face->size->metrics.ascender);
        descender = int32_t(face->size->metrics.descender);
    }
    // The descender is normally negative, so subtracting adds it: (1216 + 320) >> 6 = 24 pixels.
    lineHeight = (ascender - descender) >> 6;
    return true;
}

FontAtlas* FontFreeType::createFontAtlas()
{
    auto* atlas = new FontAtlas(this);
    std::u32string characters;
    const std::string text = preloadText(preload, customGlyphs);
    // If the text does not convert, the atlas is returned without preloaded letters instead of
    // failing.
    if (!text.empty() && StringUtils::UTF8ToUTF32(text, characters))
        atlas->prepareLetterDefinitions(characters);
    return atlas;
}

int32_t* FontFreeType::getHorizontalKernings(std::u32string_view text, int32_t& outNumLetters) const
{
    outNumLetters = int32_t(text.size());
    if (!face || text.empty())
        return nullptr;
    // Zero-filled, so the first entry and a face without kerning need no further work. The caller
    // must free the array with delete[].
    auto* kernings = new int32_t[text.size()]();
    if (!FT_HAS_KERNING(face))
        return kernings;
    for (size_t i = 1; i < text.size(); ++i)
        kernings[i] = kerningOf(text[i - 1], text[i]);
    return kernings;
}

int32_t FontFreeType::kerningOf(char32_t left, char32_t right) const
{
    // The left code takes the high 32 bits, so "AV" and "VA" are different entries. Pairs without
    // kerning are stored as zero too, which saves asking FreeType again.
    const uint64_t key = uint64_t(left) << 32 | uint64_t(right);
    if (auto found = pairKernings.find(key); found != pairKernings.end())
        return found->second;
    int32_t pixels = 0;
    const FT_UInt leftIndex = FT_Get_Char_Index(face, FT_ULong(left));
    const FT_UInt rightIndex = FT_Get_Char_Index(face, FT_ULong(right));
    FT_Vector kerning;
    if (leftIndex && rightIndex && FT_Get_Kerning(face, leftIndex, rightIndex, FT_KERNING_DEFAULT, &kerning) == 0)
        pixels = int32_t(kerning.x >> 6);
    // A full table is emptied whole, which bounds its memory; pairs still in use are looked up
    // again.
    if (pairKernings.size() >= kMaxKernedPairs)
        pairKernings.clear();
    pairKernings.emplace(key, pixels);
    return pixels;
}

// A code the font lacks has index 0, FreeType's missing-glyph symbol, so that symbol is drawn in
// its place.
uint8_t* FontFreeType::renderGlyphForChar(char32_t code, int32_t& outWidth, int32_t& outHeight, float outRect[4],
    int32_t& outXAdvance)
{
    return renderGlyph(face ? FT_Get_Char_Index(face, FT_ULong(code)) : 0, outWidth, outHeight, outRect, outXAdvance);
}

// A null result has three meanings: a size above zero marks a glyph too large for a page, an
// advance with no size a blank such as a space, and zero for both usually a failure. Without an
// outline the result points into glyphPixels and lasts until the next glyph; with one it is a new
// array that copyGlyphToPage frees.
uint8_t* FontFreeType::renderGlyph(uint32_t index, int32_t& outWidth, int32_t& outHeight, float outRect[4],
    int32_t& outXAdvance)
{
    outWidth = outHeight = 0;
    outRect[2] = outRect[3] = 0.0f;
    outXAdvance = 0;
    if (!face || FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_NO_AUTOHINT) != 0)
        return nullptr;
    FT_GlyphSlot slot = face->glyph;
    // A glyph larger than an atlas page is left out by the atlas; its distance field or outline could
    // take seconds a letter for a hostile font, so only its size is given.
    if (slot->bitmap.width > unsigned(FontAtlas::kPageWidth) || slot->bitmap.rows > unsigned(FontAtlas::kPageHeight)) {
        outWidth = int32_t(slot->bitmap.width);
        outHeight = int32_t(slot->bitmap.rows);
        return nullptr;
    }
    // The load has already drawn a plain bitmap, and this replaces it with a field widened by the
    // spread, so the bitmap size is read after this step.
    if (distanceField && slot->bitmap.width > 0 && slot->bitmap.rows > 0)
        FT_Render_Glyph(slot, FT_RENDER_MODE_SDF);
    if (!unpackGlyphBitmap(slot->bitmap))
        return nullptr;
    outRect[0] = float(slot->metrics.horiBearingX >> 6);
    // FreeType measures upwards from the baseline and the rectangle downwards, hence the sign: a
    // bearing of 640 is 10 pixels and gives -10.
    outRect[1] = float(-(slot->metrics.horiBearingY >> 6));
    outRect[2] = float(slot->metrics.width >> 6);
    outRect[3] = float(slot->metrics.height >> 6);
    const int32_t advance = int32_t(slot->metrics.horiAdvance >> 6);
    outWidth = int32_t(slot->bitmap.width);
    outHeight = int32_t(slot->bitmap.rows);
    if (outlineSize <= 0.0f || outWidth == 0 || outHeight == 0) {
        outXAdvance = advance;
        return outWidth == 0 || outHeight == 0 ? nullptr : glyphPixels.data();
    }
    uint8_t* blended = blendOutline(index, outWidth, outHeight, outRect);
    if (!blended) {
        outWidth = outHeight = 0;
        outRect[2] = outRect[3] = 0.0f;
        return nullptr;
    }
    outXAdvance = advance;
    return blended;
}

// Returns two bytes per pixel, the outline's coverage first and the glyph's second, over the area
// that holds both. On success it replaces the caller's size and rectangle; on failure it leaves
// them alone and renderGlyph clears them.
uint8_t* FontFreeType::blendOutline(uint32_t index, int32_t& outWidth, int32_t& outHeight, float outRect[4])
{
    if (!stroker)
        return nullptr;
    // Loading the outline below replaces the slot's bitmap.
    const std::vector<uint8_t> glyphCopy = glyphPixels;
    const int32_t glyphMinX = int32_t(outRect[0]);
    const int32_t glyphMaxY = int32_t(-outRect[1]);
    const int32_t glyphWidth = outWidth;
    const int32_t glyphHeight = outHeight;

    if (FT_Load_Glyph(face, index, FT_LOAD_NO_BITMAP) != 0 || face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        return nullptr;
    FT_Glyph glyph = nullptr;
    if (FT_Get_Glyph(face->glyph, &glyph) != 0)
        return nullptr;
    // The 0 selects the outer border and the 1 lets FreeType free the unstroked glyph on success.
    // On failure the pointer still names the old glyph, so one FT_Done_Glyph is right in either
    // case.
    if (FT_Glyph_StrokeBorder(&glyph, stroker, 0, 1) != 0 || glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
        FT_Done_Glyph(glyph);
        return nullptr;
    }
    FT_Outline* outline = &reinterpret_cast<FT_OutlineGlyph>(glyph)->outline;
    FT_BBox box;
    // Grid fitting rounds the box outwards to whole pixels, so the shifts by 6 lose nothing.
    FT_Glyph_Get_CBox(glyph, FT_GLYPH_BBOX_GRIDFIT, &box);
    const int32_t outlineWidth = int32_t((box.xMax - box.xMin) >> 6);
    const int32_t outlineRows = int32_t((box.yMax - box.yMin) >> 6);
    std::vector<uint8_t> outlinePixels(size_t(std::max(outlineWidth, 0)) * size_t(std::max(outlineRows, 0)));
    FT_Bitmap bitmap;
    FT_Bitmap_Init(&bitmap);
    bitmap.width = unsigned(std::max(outlineWidth, 0));
    bitmap.rows = unsigned(std::max(outlineRows, 0));
    bitmap.pitch = std::max(outlineWidth, 0);
    bitmap.buffer = outlinePixels.data();
    bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
    bitmap.num_grays = 256;
    FT_Raster_Params params{};
    params.target = &bitmap;
    params.flags = FT_RASTER_FLAG_AA;
    // The bitmap starts at (0, 0), so the outline's lower left corner is moved there. The box
    // keeps the old coordinates, which place the outline against the glyph below.
    FT_Outline_Translate(outline, -box.xMin, -box.yMin);
    const bool rendered = outlinePixels.empty() || FT_Outline_Render(ownLibrary.get(), outline, &params) == 0;
    FT_Done_Glyph(glyph);
    if (!rendered)
        return nullptr;

    const int32_t outlineMinX = int32_t(box.xMin >> 6);
    const int32_t outlineMaxX = int32_t(box.xMax >> 6);
    const int32_t outlineMinY = int32_t(box.yMin >> 6);
    const int32_t outlineMaxY = int32_t(box.yMax >> 6);
    // The union of both boxes, with y upwards. A glyph over x 1 to 9 and y 0 to 10 and an outline
    // over x -1 to 11 and y -2 to 12 give a left edge of -1, a top of 12 and a size of 12x14.
    const int32_t blendMinX = std::min(glyphMinX, outlineMinX);
    const int32_t blendMaxY = std::max(glyphMaxY, outlineMaxY);
    const int32_t blendWidth = std::max(glyphMinX + glyphWidth, outlineMaxX) - blendMinX;
    const int32_t blendHeight = blendMaxY - std::min(glyphMaxY - glyphHeight, outlineMinY);
    if (blendWidth < 1 || blendHeight < 1)
        return nullptr;
    auto* blend = new uint8_t[size_t(blendWidth) * size_t(blendHeight) * 2]();
    const auto put = [&](int32_t px, int32_t py, int channel, uint8_t value) {
        if (px >= 0 && px < blendWidth && py >= 0 && py < blendHeight)
            blend[(size_t(py) * size_t(blendWidth) + size_t(px)) * 2 + size_t(channel)] = value;
    };
    // Subtracting from the common top turns upward y into downward rows. In the example above the
    // outline starts at (0, 0) and the glyph at (2, 2).
    for (int32_t y = 0; y < outlineRows; ++y)
        for (int32_t x = 0; x < outlineWidth; ++x)
            put(outlineMinX - blendMinX + x, blendMaxY - outlineMaxY + y, 0, outlinePixels[size_t(y) * size_t(outlineWidth) + size_t(x)]);
    for (int32_t y = 0; y < glyphHeight; ++y)
        for (int32_t x = 0; x < glyphWidth; ++x)
            put(glyphMinX - blendMinX + x, blendMaxY - glyphMaxY + y, 1, glyphCopy[size_t(y) * size_t(glyphWidth) + size_t(x)]);
    outRect[0] = float(blendMinX);
    // Adding the outline size keeps the baseline where the plain glyph has it: a top of 12 with an
    // outline of 2 gives -10, as for a glyph 10 high without an outline.
    outRect[1] = outlineSize - float(blendMaxY);
    outRect[2] = float(blendWidth);
    outRect[3] = float(blendHeight);
    outWidth = blendWidth;
    outHeight = blendHeight;
    return blend;
}

// Fills glyphPixels with one byte per pixel and no row padding. An empty bitmap succeeds with no
// pixels, so a space keeps its advance; an unsupported pixel mode fails and is logged once per
// font.
bool FontFreeType::unpackGlyphBitmap(const FT_Bitmap& bitmap)
{
    const size_t width = bitmap.width;
    const size_t rows = bitmap.rows;
    glyphPixels.assign(width * rows, 0);
    if (width == 0 || rows == 0)
        return true;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY && bitmap.pixel_mode != FT_PIXEL_MODE_MONO) {
        if (!reportedPixelMode)
            logWarn("{}[FontFreeType] {} has glyphs of pixel mode {}; only gray and mono glyphs are drawn\n", fontName,
                    int32_t(bitmap.pixel_mode));
        reportedPixelMode = true;
        return false;
    }
    // A negative pitch means the rows run bottom up from the buffer's start.
    const ptrdiff_t pitch = bitmap.pitch;
    // Finds the top row, from which the signed pitch steps down: with a pitch of -4 and 3 rows it
    // lies 8 bytes after the buffer's start.
    const uint8_t* top = pitch < 0 ? bitmap.buffer - pitch * ptrdiff_t(rows - 1) : bitmap.buffer;
    for (size_t y = 0; y < rows; ++y) {
        const uint8_t* source = top + ptrdiff_t(y) * pitch;
        uint8_t* target = glyphPixels.data() + y * width;
        if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
            std::memcpy(target, source, width);
            continue;
        }
        // The highest bit is the leftmost pixel: pixel 10 is bit 0x20 of byte 1.
        for (size_t x = 0; x < width; ++x)
            target[x] = (source[x / 8] & (0x80 >> (x % 8))) ? 0xFF : 0x00;
    }
    return true;
}

// There are no bounds checks, so the caller must make sure the glyph fits the page at x, y. With
// an outline, pixel (10, 3) of a page 512 wide starts at byte (3 * 512 + 10) * 2 = 3092.
void FontFreeType::copyGlyphToPage(uint8_t* page, int32_t x, int32_t y, uint8_t* bitmap, int32_t width,
    int32_t height, int32_t pageWidth) const
{
    const size_t pixelBytes = outlineSize > 0.0f ? 2 : 1;
    for (int32_t row = 0; row < height; ++row)
        std::memcpy(page + (size_t(y + row) * size_t(pageWidth) + size_t(x)) * pixelBytes,
            bitmap + size_t(row) * size_t(width) * pixelBytes, size_t(width) * pixelBytes);
    // Two-byte bitmaps are the arrays made by blendOutline, so the pointer is dead after this
    // call. One-byte bitmaps belong to glyphPixels and must not be deleted.
    if (pixelBytes == 2)
        delete[] bitmap;
}

}
