/*
 * Turns UTF-8 text into a bitmap of one coverage byte per pixel, with fontconfig choosing the font
 * files and FreeType rendering the glyphs. A caller picks a face with selectFont and then calls
 * renderText, which measures the text, sizes the bitmap and lays the lines out again to draw them.
 * Measuring and drawing both go through glyphOf, so they work from the same advances and glyph
 * boxes. Open faces, the fallback chosen per character and rendered glyphs are cached between
 * texts; closeFaces drops them together, as fallbacks point into the faces and glyphs are keyed by
 * face id. With no face open, measuring gives a zero extent and no glyph is drawn.
 */
#include "ui/fonts/BitmapDC.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include "base/Log.h"
#include "base/StringUtils.h"

namespace ax {

namespace {

constexpr const char* kDefaultFamily = "sans-serif";

// 26.6 fixed point to whole pixels, rounding up as font metrics are.
int32_t ceilPixels(FT_Pos value)
{
    // Adding 63 before the shift rounds up: 64 (exactly one pixel) gives 127 >> 6 = 1, while 65
    // gives 128 >> 6 = 2.
    return int32_t((value + 63) >> 6);
}

// A negative size asks for the same height; sizes are kept where FreeType and the bitmap can follow.
int32_t clampFontSize(int32_t size)
{
    // Widening to 64 bits first keeps abs defined for the smallest int32_t, which ends up as
    // 16384; -12 becomes 12. The result is at least 1, so it cannot collide with the 0 that
    // openFace leaves in fontSize.
    return int32_t(std::clamp<int64_t>(std::abs(int64_t(size)), 1, BitmapDC::kMaxBitmapSide));
}

// Line feeds and carriage returns count as control characters, so they get no glyph and add no
// width to a line.
bool isControl(char32_t c)
{
    return c < 0x20 || c == 0x7f;
}

}

BitmapDC* BitmapDC::getInstance()
{
    static std::unique_ptr<BitmapDC> instance(new BitmapDC());
    return instance.get();
}

BitmapDC::BitmapDC()
{
    // A null library makes openFace fail, so face stays null and the measuring and drawing methods
    // return early on it.
    if (FT_Init_FreeType(&library) != 0) {
        logError("{}[BitmapDC] FreeType could not start\n");
        library = nullptr;
    }
}

BitmapDC::~BitmapDC()
{
    // Faces belong to the library, so they have to be closed while it still exists.
    closeFaces();
    if (library)
        FT_Done_FreeType(library);
    // Nothing else in the process uses fontconfig, so its configuration goes with the surface.
    FcFini();
}

bool BitmapDC::selectFont(std::string_view name, int32_t size, bool wantBold)
{
    // The name is compared as requested, not as resolved: family holds what the caller asked for,
    // even when fontconfig substituted another font.
    const std::string wanted = name.empty() ? kDefaultFamily : std::string(name);
    const int32_t pixels = size == 0 ? kDefaultFontSize : clampFontSize(size);
    // The same family and weight need no fontconfig lookup; at most the size changes.
    if (face && wanted == family && wantBold == bold) {
        setSize(pixels);
        return true;
    }
    if (openFace(wanted, wantBold)) {
        setSize(pixels);
        return true;
    }
    if (openFace(kDefaultFamily, false))
        setSize(pixels);
    return false;
}

namespace {

// The file and index fontconfig matches for the pattern, which it takes over; empty when none.
std::pair<std::string, int> matchFile(FcPattern* pattern)
{
    // Both substitutions have to run before FcFontMatch, which expects a pattern already completed
    // with the configured aliases and defaults.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match)
        return {};
    FcChar8* file = nullptr;
    int index = 0;
    std::pair<std::string, int> found;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        // The file name is owned by the match, so it is copied into the result before the match is
        // destroyed.
        found = {reinterpret_cast<const char*>(file), index};
    }
    FcPatternDestroy(match);
    return found;
}

FcPattern* familyPattern(const std::string& familyName, bool bold)
{
    // The caller receives ownership of the pattern; both callers pass it on to matchFile, which
    // destroys it.
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(familyName.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    return pattern;
}

std::string faceKey(const std::string& file, int index)
{
    // One collection file can hold several faces, so the index is part of the key: face 2 of
    // "a.ttc" is "a.ttc#2".
    return file + '#' + std::to_string(index);
}

}

bool BitmapDC::openFace(std::string_view name, bool wantBold)
{
    if (!library)
        return false;
    const std::string familyName(name);
    // Weight is part of the key because regular and bold of one family usually resolve to
    // different files.
    const std::string familyKey = familyName + (wantBold ? "|bold" : "|regular");
    OpenFace* opened = nullptr;
    const auto known = familyFaces.find(familyKey);
    if (known != familyFaces.end()) {
        const auto it = faces.find(known->second);
        opened = it == faces.end() ? nullptr : &it->second;
    }
    if (!opened) {
        const auto [file, index] = matchFile(familyPattern(familyName, wantBold));
        if (file.empty())
            return false;
        // Texts may name any number of families: past a bound, every face starts over.
        if (faces.size() >= kMaxOpenFaces)
            closeFaces();
        // This has to follow the bound check: closeFaces empties the map that the returned pointer
        // points into. If opening fails after such a reset, no face is selected.
        opened = openFile(file, index);
        if (!opened)
            return false;
        familyFaces[familyKey] = faceKey(file, index);
    }
    // Fallbacks were chosen for characters the former face lacks, so they don't hold for another
    // one.
    if (opened != face)
        fallbacks.clear();
    face = opened;
    family = familyName;
    bold = wantBold;
    fontFile = opened->file;
    // Zero matches no clamped size, so the setSize call that selectFont makes next cannot return
    // early and loads the metrics of this face.
    fontSize = 0;
    return true;
}

BitmapDC::OpenFace* BitmapDC::openFile(const std::string& file, int index)
{
    // Both the selected face and fallbacks are opened here. The number of faces isn't checked,
    // since findFallback gets here while the current face is in use and closing everything would
    // free it. Pointers to entries survive later insertions, as an unordered_map does not move its
    // elements.
    const std::string key = faceKey(file, index);
    const auto it = faces.find(key);
    if (it != faces.end())
        return &it->second;
    FT_Face opened = nullptr;
    if (FT_New_Face(library, file.c_str(), index, &opened) != 0)
        return nullptr;
    // The entry is created only after FreeType has opened the file, so a failure leaves no
    // half-filled face in the map.
    OpenFace& entry = faces[key];
    entry.face = opened;
    // Ids keep counting up across closeFaces, so a reopened file gets a new id and new glyph keys.
    entry.id = nextFaceId++;
    entry.file = file;
    return &entry;
}

void BitmapDC::closeFaces()
{
    for (auto& [key, open] : faces)
        FT_Done_Face(open.face);
    // Everything that points into faces or is keyed by its entries goes with it. The caller must
    // not use an OpenFace pointer obtained earlier.
    faces.clear();
    familyFaces.clear();
    fallbacks.clear();
    glyphs.clear();
    face = nullptr;
    family.clear();
}

void BitmapDC::setSize(int32_t size)
{
    if (size == fontSize)
        return;
    // The face may already have this size from serving as a fallback, and then only the metrics
    // are read. If FreeType refuses the size, fontSize and the metrics keep their former values.
    if (face->size != size && FT_Set_Pixel_Sizes(face->face, 0, FT_UInt(size)) != 0)
        return;
    face->size = size;
    fontSize = size;
    ascender = ceilPixels(face->face->size->metrics.ascender);
    // FreeType gives the descender as negative below the baseline, hence the sign. An ascender of
    // 910 becomes 15 pixels and a descender of -224 becomes 4, so the line height is 19.
    lineHeight = ascender + ceilPixels(-face->face->size->metrics.descender);
}

// The face that draws a character is chosen once while the face stays selected; characters come
// from outside, so what is kept is bounded.
BitmapDC::OpenFace* BitmapDC::faceFor(char32_t c)
{
    const auto known = fallbacks.find(c);
    // A stored null means that no fallback was found; the current face then draws its
    // missing-glyph box, without asking fontconfig again.
    if (known != fallbacks.end())
        return known->second ? known->second : face;
    OpenFace* chosen = FT_Get_Char_Index(face->face, FT_ULong(c)) != 0 ? face : findFallback(c);
    if (fallbacks.size() >= kMaxChosenFaces)
        fallbacks.clear();
    fallbacks[c] = chosen;
    return chosen ? chosen : face;
}

// The face fontconfig ranks first for the family with the character in its coverage, when it really
// has the character.
BitmapDC::OpenFace* BitmapDC::findFallback(char32_t c)
{
    FcPattern* pattern = familyPattern(family, bold);
    FcCharSet* wanted = FcCharSetCreate();
    FcCharSetAddChar(wanted, FcChar32(c));
    FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
    // The pattern holds its own reference to the set, so only the local one is dropped here.
    FcCharSetDestroy(wanted);
    const auto [file, index] = matchFile(pattern);
    if (file.empty())
        return nullptr;
    OpenFace* fallback = openFile(file, index);
    // Fontconfig returns its best match even when that lacks the character, so the face itself is
    // asked. Getting the current face back is no help either, as faceFor has already found the
    // character missing there.
    if (!fallback || fallback == face || FT_Get_Char_Index(fallback->face, FT_ULong(c)) == 0)
        return nullptr;
    return fallback;
}

const SystemGlyph* BitmapDC::glyphOf(char32_t c)
{
    if (isControl(c) || !face)
        return nullptr;
    OpenFace* source = faceFor(c);
    // The key joins face, size and character, so glyphs of several sizes and fallbacks can share
    // the cache.
    const uint64_t key = SystemGlyphCache::keyOf(source->id, fontSize, c);
    if (const SystemGlyph* cached = glyphs.find(key))
        return cached;
    // A fallback face may still have the size of an earlier text; size records what FreeType was
    // last told, which saves repeated calls.
    if (source->size != fontSize) {
        if (FT_Set_Pixel_Sizes(source->face, 0, FT_UInt(fontSize)) != 0)
            return nullptr;
        source->size = fontSize;
    }
    if (FT_Load_Char(source->face, FT_ULong(c), FT_LOAD_RENDER) != 0)
        return nullptr;
    const FT_GlyphSlot slot = source->face->glyph;
    const FT_Bitmap& rendered = slot->bitmap;
    SystemGlyph glyph;
    // Advances round to the nearest pixel, unlike the metrics: 672 (10.5 pixels) gives 11 and 670
    // gives 10.
    glyph.advance = int32_t((slot->advance.x + 32) >> 6);
    const bool mono = rendered.pixel_mode == FT_PIXEL_MODE_MONO;
    // For other pixel modes only the advance is taken over, so such a character moves the pen
    // without being drawn.
    if (mono || rendered.pixel_mode == FT_PIXEL_MODE_GRAY) {
        glyph.left = slot->bitmap_left;
        glyph.top = slot->bitmap_top;
        glyph.width = int32_t(rendered.width);
        glyph.rows = int32_t(rendered.rows);
    }
    const size_t area = size_t(glyph.width) * size_t(glyph.rows);
    // A glyph above a sixteenth of the cache budget is stored with its box and advance but without
    // pixels, so that one glyph cannot crowd out many; drawGlyph renders it again.
    if (area > 0 && area <= SystemGlyphCache::kBudgetBytes / 16) {
        glyph.coverage.resize(area);
        for (int32_t row = 0; row < glyph.rows; ++row) {
            // FreeType rows may be padded, so the source steps by pitch while the copy is packed
            // to width. In mono bitmaps the leftmost pixel is the highest bit: column 10 is byte
            // 1, mask 0x20.
            const uint8_t* line = rendered.buffer + ptrdiff_t(row) * rendered.pitch;
            uint8_t* target = glyph.coverage.data() + size_t(row) * size_t(glyph.width);
            for (int32_t column = 0; column < glyph.width; ++column)
                target[column] = mono ? ((line[column >> 3] & (0x80 >> (column & 7))) ? 255 : 0) : line[column];
        }
    }
    return &glyphs.insert(key, std::move(glyph));
}

int32_t BitmapDC::advanceOf(char32_t c)
{
    const SystemGlyph* glyph = glyphOf(c);
    return glyph ? glyph->advance : 0;
}

BitmapDC::VerticalMetrics BitmapDC::verticalMetrics(std::u32string_view text)
{
    // Starting from the face's own metrics makes them the minimum. With ascender 15 and line
    // height 19, a glyph with top 17 and 22 rows raises the ascent to 17 and the depth to 5, a
    // line height of 22.
    int32_t top = ascender;
    int32_t below = lineHeight - ascender;
    for (const char32_t c : text) {
        const SystemGlyph* glyph = glyphOf(c);
        if (!glyph || glyph->rows == 0)
            continue;
        top = std::max(top, glyph->top);
        below = std::max(below, glyph->rows - glyph->top);
    }
    return {top, top + below};
}

std::vector<BitmapDC::Line> BitmapDC::layoutLines(std::u32string_view text, uint32_t format, int32_t widthLimit)
{
    // Entry i is the width of the first i characters, so the width of a range is one subtraction:
    // advances 5, 6, 7 give 0, 5, 11, 18, and characters 1 to 2 measure 18 - 5 = 13.
    std::vector<int32_t> prefix(text.size() + 1, 0);
    for (size_t i = 0; i < text.size(); ++i)
        prefix[i + 1] = prefix[i] + advanceOf(text[i]);
    std::vector<Line> lines;
    // SINGLELINE is tested first and so wins over WORDBREAK; line feeds stay in the line with no
    // width.
    if (format & TextFormat::SINGLELINE) {
        lines.push_back({0, text.size(), prefix.back()});
        return lines;
    }
    const bool wrap = (format & TextFormat::WORDBREAK) && widthLimit > 0;
    size_t begin = 0;
    while (true) {
        // "a\r\nb" gives the ranges [0,1) and [3,4). After a trailing line feed one more, empty
        // line follows, which counts towards the height.
        const size_t feed = std::min(text.find(U'\n', begin), text.size());
        size_t end = feed;
        if (end > begin && text[end - 1] == U'\r')
            --end;
        if (wrap)
            wrapParagraph(text, begin, end, widthLimit, prefix, lines);
        else
            lines.push_back({begin, end, prefix[end] - prefix[begin]});
        if (feed == text.size())
            return lines;
        begin = feed + 1;
    }
}

void BitmapDC::wrapParagraph(std::u32string_view text, size_t begin, size_t end, int32_t widthLimit,
                             const std::vector<int32_t>& prefix, std::vector<Line>& lines)
{
    const auto widthOf = [&prefix](size_t from, size_t to) { return prefix[to] - prefix[from]; };
    size_t start = begin;
    while (true) {
        // Whole words go on the line while they fit; a first word wider than the limit stays whole.
        size_t fitEnd = start;
        // Each step takes the spaces before a word together with the word. With every character 10
        // wide and a limit of 50, "aa bb cc" puts "aa bb" (exactly 50) on the first line, and "
        // cc" would make 80, so "cc" starts the next.
        while (fitEnd < end) {
            size_t wordEnd = fitEnd;
            while (wordEnd < end && text[wordEnd] == U' ')
                ++wordEnd;
            while (wordEnd < end && text[wordEnd] != U' ')
                ++wordEnd;
            // The test is skipped for the first word of a line; without that, a word wider than
            // the limit would never be placed and the loop would not end.
            if (fitEnd != start && widthOf(start, wordEnd) > widthLimit)
                break;
            fitEnd = wordEnd;
        }
        lines.push_back({start, fitEnd, widthOf(start, fitEnd)});
        start = fitEnd;
        // The spaces at a break belong to neither line.
        while (start < end && text[start] == U' ')
            ++start;
        if (start >= end)
            return;
    }
}

TextExtent BitmapDC::extentOf(std::u32string_view text, uint32_t format, int32_t widthLimit)
{
    if (!face)
        return {};
    TextExtent extent;
    const std::vector<Line> lines = layoutLines(text, format, widthLimit);
    for (const Line& line : lines)
        extent.width = std::max(extent.width, line.width);
    // The line pitch comes from the whole text, so one tall glyph raises each line; drawLines
    // computes the same pitch.
    extent.height = int32_t(lines.size()) * verticalMetrics(text).lineHeight;
    return extent;
}

TextExtent BitmapDC::measureText(std::u32string_view text, uint32_t format, std::string_view name, int32_t size,
                                 int32_t widthLimit, int32_t heightLimit, bool enableWrap, int32_t overflow)
{
    if (text.empty())
        return {};
    uint32_t flags = enableWrap ? 0 : TextFormat::SINGLELINE;
    if (widthLimit > 0)
        flags |= TextFormat::CALCRECT | TextFormat::WORDBREAK | (format & (TextFormat::CENTER | TextFormat::RIGHT));
    else
        flags |= TextFormat::CALCRECT;
    if (overflow != 2)
        return extentOf(text, flags, widthLimit);

    // Shrinking starts one size above the one asked for. A limit of 0 is no limit: the text fits it.
    if (size < 0)
        return extentOf(text, flags, widthLimit);
    size = std::min(size, kMaxBitmapSide);
    const auto tooLarge = [](int32_t measured, int32_t limit) { return limit > 0 && measured > limit; };
    TextExtent measured;
    // For size 12 the trials are 13, 12, 11 and so on down to 1. Trial 0 is never passed on, as
    // selectFont would take it for the default size. The face stays at the last size tried, which
    // is the one renderText then draws with.
    int32_t trial = size + 1;
    do {
        selectFont(name, trial, false);
        measured = extentOf(text, flags, widthLimit);
        --trial;
    } while ((tooLarge(measured.width, widthLimit) || tooLarge(measured.height, heightLimit)) && trial >= 1);
    return measured;
}

int32_t BitmapDC::renderText(std::string_view text, TextExtent& size, uint32_t align, std::string_view name,
                             int32_t requestedSize, bool enableWrap, int32_t overflow)
{
    if (text.empty())
        return 0;
    // A code of 0x32, for example, means right-aligned and vertically centred.
    const uint32_t horizontal = align & 0x0f;
    const uint32_t vertical = (align >> 4) & 0x0f;
    uint32_t flags = enableWrap ? TextFormat::WORDBREAK : TextFormat::WORDBREAK | TextFormat::SINGLELINE;
    if (horizontal == 2)
        flags |= TextFormat::RIGHT;
    else if (horizontal == 3)
        flags |= TextFormat::CENTER;

    // Drawn as written: there is no mnemonic prefix, so an '&' needs no doubling to show.
    std::u32string wide;
    if (!StringUtils::UTF8ToUTF32(text, wide)) {
        logWarn("{}[BitmapDC] Text is not valid UTF-8\n");
        return 0;
    }
    // The limits are read from size before the code below replaces its open sides. With overflow 2
    // this call also selects the face and size to draw with, so it has to come before drawLines.
    const TextExtent extent =
        measureText(wide, flags, name, requestedSize, size.width, size.height, enableWrap, overflow);

    int32_t dx = 0;
    int32_t dy = 0;
    int32_t bottom = extent.height;
    if (size.width <= 0) {
        size = extent;
    } else {
        // dx and dy move the text block as a whole; drawLines aligns each line inside the block.
        // In a width of 100, a block of 60 aligned right starts at 40, and a line of 50 in it
        // starts at 50.
        if (extent.width < size.width && horizontal == 2)
            dx = size.width - extent.width;
        else if (extent.width < size.width && horizontal == 3)
            dx = (size.width - extent.width) / 2;
        if (size.height <= 0) {
            size.height = extent.height;
            flags |= TextFormat::NOCLIP;
        } else if (size.height < extent.height) {
            // Text taller than the bitmap stays at the top whatever the vertical alignment, so its
            // first lines are the ones shown.
            bottom = size.height;
        } else {
            flags |= TextFormat::NOCLIP;
            if (vertical == 2)
                dy = size.height - extent.height;
            else if (vertical == 3)
                dy = (size.height - extent.height) / 2;
        }
    }

    // Clearing before the size checks means a refused size leaves an empty bitmap rather than the
    // previous drawing.
    bitmap.clear();
    bitmapWidth = bitmapHeight = 0;
    if (size.width < 1 || size.height < 1)
        return 0;
    if (size.width > kMaxBitmapSide || size.height > kMaxBitmapSide) {
        logWarn("{}[BitmapDC] Text of {}x{} pixels is too large to draw\n", size.width, size.height);
        return 0;
    }
    bitmapWidth = size.width;
    bitmapHeight = size.height;
    bitmap.assign(size_t(bitmapWidth) * size_t(bitmapHeight), 0);
    const int32_t clipBottom = (flags & TextFormat::NOCLIP) ? bitmapHeight : dy + bottom;
    drawLines(wide, flags, dx, dy, extent.width, clipBottom);
    return extent.height;
}

void BitmapDC::drawLines(std::u32string_view text, uint32_t format, int32_t left, int32_t top, int32_t width,
                         int32_t clipBottom)
{
    const VerticalMetrics metrics = verticalMetrics(text);
    const std::vector<Line> lines = layoutLines(text, format, width);
    for (size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        const int32_t y = top + int32_t(i) * metrics.lineHeight;
        // Lines only go further down, so once one starts at the clip edge the rest can be skipped.
        if (y >= clipBottom)
            return;
        int32_t penX = left;
        if (format & TextFormat::RIGHT)
            penX += width - line.width;
        else if (format & TextFormat::CENTER)
            penX += (width - line.width) / 2;
        for (size_t c = line.begin; c < line.end; ++c) {
            drawGlyph(text[c], penX, y + metrics.ascent, clipBottom);
            penX += advanceOf(text[c]);
        }
    }
}

void BitmapDC::drawGlyph(char32_t c, int32_t penX, int32_t baseline, int32_t clipBottom)
{
    const SystemGlyph* glyph = glyphOf(c);
    if (!glyph || glyph->width == 0 || glyph->rows == 0)
        return;
    const int32_t x0 = penX + glyph->left;
    // top counts upwards from the baseline while bitmap rows count downwards: baseline 15 and top
    // 12 put the first glyph row at 3.
    const int32_t y0 = baseline - glyph->top;
    if (glyph->kept()) {
        // Cached coverage is packed and already one byte per pixel, so the pitch equals the width
        // and mono is false.
        blit(glyph->coverage.data(), glyph->width, false, *glyph, x0, y0, clipBottom);
        return;
    }
    // Too large to keep: rendered again, straight from the face that has it.
    const SystemGlyph placed = *glyph;
    FT_Face source = faceFor(c)->face;
    if (FT_Load_Char(source, FT_ULong(c), FT_LOAD_RENDER) != 0)
        return;
    const FT_Bitmap& rendered = source->glyph->bitmap;
    if (int32_t(rendered.width) != placed.width || int32_t(rendered.rows) != placed.rows)
        return;
    blit(rendered.buffer, rendered.pitch, rendered.pixel_mode == FT_PIXEL_MODE_MONO, placed, x0, y0, clipBottom);
}

void BitmapDC::blit(const uint8_t* rows, int32_t pitch, bool mono, const SystemGlyph& glyph, int32_t x0, int32_t y0,
                    int32_t clipBottom)
{
    const int32_t bottom = std::min(clipBottom, bitmapHeight);
    for (int32_t row = 0; row < glyph.rows; ++row) {
        const int32_t y = y0 + row;
        // Glyph boxes may start left of or above the bitmap, or reach past it, so rows and columns
        // outside are skipped before anything is written.
        if (y < 0 || y >= bottom)
            continue;
        const uint8_t* source = rows + ptrdiff_t(row) * pitch;
        uint8_t* target = bitmap.data() + size_t(y) * size_t(bitmapWidth);
        for (int32_t column = 0; column < glyph.width; ++column) {
            const int32_t x = x0 + column;
            if (x < 0 || x >= bitmapWidth)
                continue;
            const uint8_t coverage =
                mono ? ((source[column >> 3] & (0x80 >> (column & 7))) ? 255 : 0) : source[column];
            // Taking the larger value keeps neighbouring glyphs whole where their boxes overlap:
            // 200 under a new 40 stays 200.
            target[x] = std::max(target[x], coverage);
        }
    }
}

}
