/*
 * Converts text between UTF-8, UTF-16 and UTF-32 on top of the utf functions, and classifies code
 * points by fixed ranges. Each conversion builds its result in a separate string and moves it into
 * out only on success. Three of them go through convertText, which sizes for the worst case and
 * trims afterwards; UTF8ToUTF32 counts first instead.
 */
#include "base/StringUtils.h"

#include <utility>

#include "base/Utf.h"

namespace ax::StringUtils {

namespace {

// Converts in one pass into a worst-case target reserved once; unitsPerSource is that worst case.
template <typename Target, typename SourceView, typename Convert>
bool convertText(SourceView source, Target& out, size_t unitsPerSource, Convert convert)
{
    if (source.empty()) {
        out.clear();
        return true;
    }
    // The factors leave room to spare: a UTF-16 unit needs at most 3 of its 4 bytes, so the target
    // cannot run out.
    Target converted(source.size() * unitsPerSource, typename Target::value_type(0));
    const auto* sourceCursor = source.data();
    auto* targetCursor = converted.data();
    if (convert(&sourceCursor, source.data() + source.size(), &targetCursor, converted.data() + converted.size())
        != utf::UTF_OK)
        return false;
    converted.resize(size_t(targetCursor - converted.data()));
    out = std::move(converted);
    return true;
}

bool inRange(char32_t c, char32_t low, char32_t high)
{
    return c >= low && c <= high;
}

}

bool UTF8ToUTF16(std::string_view utf8, std::u16string& out)
{
    return convertText(utf8, out, 2, [](auto... cursors) { return utf::convert8to16(cursors..., utf::UTF_STRICT); });
}

bool UTF8ToUTF32(std::string_view utf8, std::u32string& out)
{
    const char* end = utf8.data() + utf8.size();
    // Sized exactly by a cheap count first, so the result holds no slack and out stays as it was on failure.
    std::u32string converted(utf::countUtf8Leads(utf8.data(), end), U'\0');
    // An empty text gets the unchanged, non-null data() pointer back, so it succeeds with an empty
    // result.
    char32_t* written = utf::decodeStrictUtf8(utf8.data(), end, converted.data());
    if (!written)
        return false;
    converted.resize(size_t(written - converted.data()));
    out = std::move(converted);
    return true;
}

bool UTF16ToUTF8(std::u16string_view utf16, std::string& out)
{
    return convertText(utf16, out, 4, [](auto... cursors) { return utf::convert16to8(cursors..., utf::UTF_STRICT); });
}

bool UTF32ToUTF8(std::u32string_view utf32, std::string& out)
{
    return convertText(utf32, out, 4, [](auto... cursors) { return utf::convert32to8(cursors..., utf::UTF_STRICT); });
}

bool isCJKUnicode(char32_t c)
{
    // The last range takes in emoji as well, so U+1F600 counts as CJK here.
    return inRange(c, 0x2E80, 0x2FDF) || inRange(c, 0x2FF0, 0x9FBF) || inRange(c, 0xAC00, 0xD7AF)
        || inRange(c, 0xF900, 0xFAFF) || inRange(c, 0xFE30, 0xFE4F) || inRange(c, 0x1F004, 0x1F682);
}

bool isUnicodeSpace(char32_t c)
{
    return inRange(c, 0x0009, 0x000D) || c == 0x0020 || c == 0x0085 || c == 0x00A0 || c == 0x1680
        || inRange(c, 0x2000, 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool isUnicodeNonBreaking(char32_t c)
{
    // The first three also pass isUnicodeSpace, so that test alone does not show that a line may
    // break there.
    return c == 0x00A0 || c == 0x2007 || c == 0x202F || c == 0x2060;
}

}
