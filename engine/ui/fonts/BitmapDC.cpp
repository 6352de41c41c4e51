#include "ui/fonts/BitmapDC.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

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
    return int32_t((value + 63) >> 6);
}

// A negative size asks for the same height; sizes are kept where FreeType and the bitmap can follow.
int32_t clampFontSize(int32_t size)
{
    return int32_t(std::clamp<int64_t>(std::abs(int64_t(size)), 1, BitmapDC::kMaxBitmapSide));
}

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
    if (FT_Init_FreeType(&library) != 0) {
        logError("{}[BitmapDC] FreeType could not start\n");
        library = nullptr;
    }
}

BitmapDC::~BitmapDC()
{
    if (face)
        FT_Done_Face(face);
    if (library)
        FT_Done_FreeType(library);
    // Nothing else in the process uses fontconfig, so its configuration goes with the surface.
    FcFini();
}

bool BitmapDC::selectFont(std::string_view name, int32_t size, bool wantBold)
{
    const std::string wanted = name.empty() ? kDefaultFamily : std::string(name);
    const int32_t pixels = size == 0 ? kDefaultFontSize : clampFontSize(size);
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

bool BitmapDC::openFace(std::string_view name, bool wantBold)
{
    if (!library)
        return false;
    const std::string familyName(name);
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(familyName.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, wantBold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match)
        return false;

    FcChar8* file = nullptr;
    int index = 0;
    FT_Face opened = nullptr;
    std::string path;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        path = reinterpret_cast<const char*>(file);
        if (FT_New_Face(library, path.c_str(), index, &opened) != 0)
            opened = nullptr;
    }
    FcPatternDestroy(match);
    if (!opened)
        return false;

    if (face)
        FT_Done_Face(face);
    face = opened;
    family = familyName;
    bold = wantBold;
    fontFile = std::move(path);
    fontSize = 0;
    return true;
}

void BitmapDC::setSize(int32_t size)
{
    if (size == fontSize || FT_Set_Pixel_Sizes(face, 0, FT_UInt(size)) != 0)
        return;
    fontSize = size;
    ascender = ceilPixels(face->size->metrics.ascender);
    lineHeight = ascender + ceilPixels(-face->size->metrics.descender);
}

int32_t BitmapDC::advanceOf(char32_t c) const
{
    if (isControl(c) || FT_Load_Char(face, FT_ULong(c), FT_LOAD_DEFAULT) != 0)
        return 0;
    return int32_t((face->glyph->advance.x + 32) >> 6);
}

std::vector<BitmapDC::Line> BitmapDC::layoutLines(std::u32string_view text, uint32_t format,
                                                  int32_t widthLimit) const
{
    std::vector<int32_t> prefix(text.size() + 1, 0);
    for (size_t i = 0; i < text.size(); ++i)
        prefix[i + 1] = prefix[i] + advanceOf(text[i]);
    std::vector<Line> lines;
    if (format & TextFormat::SINGLELINE) {
        lines.push_back({0, text.size(), prefix.back()});
        return lines;
    }
    const bool wrap = (format & TextFormat::WORDBREAK) && widthLimit > 0;
    size_t begin = 0;
    while (true) {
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
        while (fitEnd < end) {
            size_t wordEnd = fitEnd;
            while (wordEnd < end && text[wordEnd] == U' ')
                ++wordEnd;
            while (wordEnd < end && text[wordEnd] != U' ')
                ++wordEnd;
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

TextExtent BitmapDC::extentOf(std::u32string_view text, uint32_t format, int32_t widthLimit) const
{
    if (!face)
        return {};
    TextExtent extent;
    const std::vector<Line> lines = layoutLines(text, format, widthLimit);
    for (const Line& line : lines)
        extent.width = std::max(extent.width, line.width);
    extent.height = int32_t(lines.size()) * lineHeight;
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
    const TextExtent extent =
        measureText(wide, flags, name, requestedSize, size.width, size.height, enableWrap, overflow);

    int32_t dx = 0;
    int32_t dy = 0;
    int32_t bottom = extent.height;
    if (size.width <= 0) {
        size = extent;
    } else {
        if (extent.width < size.width && horizontal == 2)
            dx = size.width - extent.width;
        else if (extent.width < size.width && horizontal == 3)
            dx = (size.width - extent.width) / 2;
        if (size.height <= 0) {
            size.height = extent.height;
            flags |= TextFormat::NOCLIP;
        } else if (size.height < extent.height) {
            bottom = size.height;
        } else {
            flags |= TextFormat::NOCLIP;
            if (vertical == 2)
                dy = size.height - extent.height;
            else if (vertical == 3)
                dy = (size.height - extent.height) / 2;
        }
    }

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
    const std::vector<Line> lines = layoutLines(text, format, width);
    for (size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        const int32_t y = top + int32_t(i) * lineHeight;
        if (y >= clipBottom)
            return;
        int32_t penX = left;
        if (format & TextFormat::RIGHT)
            penX += width - line.width;
        else if (format & TextFormat::CENTER)
            penX += (width - line.width) / 2;
        for (size_t c = line.begin; c < line.end; ++c) {
            drawGlyph(text[c], penX, y + ascender, clipBottom);
            penX += advanceOf(text[c]);
        }
    }
}

void BitmapDC::drawGlyph(char32_t c, int32_t penX, int32_t baseline, int32_t clipBottom)
{
    if (isControl(c) || FT_Load_Char(face, FT_ULong(c), FT_LOAD_RENDER) != 0)
        return;
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& glyph = slot->bitmap;
    const bool mono = glyph.pixel_mode == FT_PIXEL_MODE_MONO;
    if (!mono && glyph.pixel_mode != FT_PIXEL_MODE_GRAY)
        return;
    const int32_t x0 = penX + slot->bitmap_left;
    const int32_t y0 = baseline - slot->bitmap_top;
    const int32_t bottom = std::min(clipBottom, bitmapHeight);
    for (int32_t row = 0; row < int32_t(glyph.rows); ++row) {
        const int32_t y = y0 + row;
        if (y < 0 || y >= bottom)
            continue;
        const uint8_t* source = glyph.buffer + ptrdiff_t(row) * glyph.pitch;
        uint8_t* target = bitmap.data() + size_t(y) * size_t(bitmapWidth);
        for (int32_t column = 0; column < int32_t(glyph.width); ++column) {
            const int32_t x = x0 + column;
            if (x < 0 || x >= bitmapWidth)
                continue;
            const uint8_t coverage =
                mono ? ((source[column >> 3] & (0x80 >> (column & 7))) ? 255 : 0) : source[column];
            target[x] = std::max(target[x], coverage);
        }
    }
}

}
