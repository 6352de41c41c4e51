/*
 * Checks the conversions between UTF-8, UTF-16 and UTF-32, and the code point classes. The bulk
 * tests feed the same input to iconv and to the StringUtils functions and compare verdict and
 * output, so iconv decides what counts as well formed. rawBytes turns units into the byte strings
 * iconv takes, and fromRawBytes turns its output back. The fixed-value tests pin the contract of
 * the out string: replaced on success, untouched on failure, cleared by an empty source.
 */
#include <gtest/gtest.h>

#include <iconv.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/StringUtils.h"
#include "base/Utf.h"

namespace su = ax::StringUtils;

namespace {

// glibc's converter; false when it refuses the input.
bool tryIconv(const char* to, const char* from, const std::string& input, std::string& output)
{
    // The LE names fix the byte order, so no byte order mark is written. rawBytes hands over units
    // in host order, which matches these names on a little-endian machine.
    iconv_t converter = iconv_open(to, from);
    EXPECT_NE(converter, iconv_t(-1));
    // Four output bytes per input byte cover the worst case, an ASCII byte growing into one UTF-32
    // unit, so running out of room can't be mistaken for a refusal.
    output.assign(input.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(input.data());
    size_t inLeft = input.size();
    char* out = output.data();
    size_t outLeft = output.size();
    // An incomplete sequence at the end also makes iconv return -1, so text that is cut short
    // counts as refused.
    const bool converted = iconv(converter, &in, &inLeft, &out, &outLeft) != size_t(-1);
    iconv_close(converter);
    output.resize(output.size() - outLeft);
    return converted;
}

// glibc's converter as the reference for well-formed text.
std::string iconvBytes(const char* to, const char* from, const std::string& input)
{
    iconv_t converter = iconv_open(to, from);
    EXPECT_NE(converter, iconv_t(-1));
    std::string output(input.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(input.data());
    size_t inLeft = input.size();
    char* out = output.data();
    size_t outLeft = output.size();
    EXPECT_NE(iconv(converter, &in, &inLeft, &out, &outLeft), size_t(-1));
    iconv_close(converter);
    output.resize(output.size() - outLeft);
    return output;
}

template <typename Unit>
std::string rawBytes(const std::basic_string<Unit>& text)
{
    return {reinterpret_cast<const char*>(text.data()), text.size() * sizeof(Unit)};
}

// The byte count must be a multiple of sizeof(Unit): the division rounds down while memcpy copies
// every byte, so 5 bytes read as char16_t would make room for 2 units and copy one byte more.
template <typename Unit>
std::basic_string<Unit> fromRawBytes(const std::string& bytes)
{
    std::basic_string<Unit> text(bytes.size() / sizeof(Unit), Unit(0));
    std::memcpy(text.data(), bytes.data(), bytes.size());
    return text;
}

// A lenient reading of complete input replaces what is ill-formed and always reaches the end.
void expectLenientReadingConsumesAll(const std::string& utf8, bool wellFormed)
{
    // One unit per input byte is enough, since each character or replaced piece takes up at least
    // one byte.
    std::u32string target(utf8.size(), U'\0');
    const char* source = utf8.data();
    char32_t* cursor = target.data();
    // With false as the last argument a sequence cut off at the end is replaced rather than left
    // unread, which is why source must reach the end even for broken text.
    const auto result = ax::utf::convert8to32(&source, utf8.data() + utf8.size(), &cursor, target.data() + target.size(),
                                              ax::utf::UTF_LENIENT, false);
    EXPECT_EQ(result, wellFormed ? ax::utf::UTF_OK : ax::utf::UTF_SOURCE_ILLEGAL) << testing::PrintToString(utf8);
    EXPECT_EQ(source, utf8.data() + utf8.size()) << testing::PrintToString(utf8);
}

// Every scalar value once, surrogates left out.
std::u32string everyScalarValue()
{
    std::u32string text;
    // Starting at 1 leaves out U+0000; 1,114,111 values less 2,048 surrogates give 1,112,063
    // characters.
    for (char32_t c = 1; c <= 0x10FFFF; ++c)
        if (c < 0xD800 || c > 0xDFFF)
            text.push_back(c);
    return text;
}

}

TEST(StringUtils, ConversionsOfEveryScalarValueAgreeWithIconv)
{
    const std::u32string utf32 = everyScalarValue();
    const std::string utf8 = iconvBytes("UTF-8", "UTF-32LE", rawBytes(utf32));
    const std::u16string utf16 = fromRawBytes<char16_t>(iconvBytes("UTF-16LE", "UTF-32LE", rawBytes(utf32)));

    std::string to8;
    ASSERT_TRUE(su::UTF32ToUTF8(utf32, to8));
    // EXPECT_TRUE on == keeps a failure from printing both strings, which are over 4 MB each.
    EXPECT_TRUE(to8 == utf8);
    // to8 already holds the right answer from the UTF-32 conversion, so without clearing it a
    // second conversion that wrote nothing would pass.
    to8.clear();
    ASSERT_TRUE(su::UTF16ToUTF8(utf16, to8));
    EXPECT_TRUE(to8 == utf8);

    std::u16string to16;
    ASSERT_TRUE(su::UTF8ToUTF16(utf8, to16));
    EXPECT_TRUE(to16 == utf16);
    std::u32string to32;
    ASSERT_TRUE(su::UTF8ToUTF32(utf8, to32));
    EXPECT_TRUE(to32 == utf32);
}

TEST(StringUtils, StrictConversionAcceptsExactlyWhatIconvAccepts)
{
    // Bytes at the edges of the well-formed ranges, so that most strings sit near a boundary.
    const uint8_t utf8Alphabet[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF,
                                    0xE0, 0xE1, 0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xF8, 0xFC, 0xFF};
    const char16_t utf16Alphabet[] = {0x0041, 0x00E9, 0x20AC, 0xD7FF, 0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0xE000, 0xFFFD};
    std::mt19937 random(11);
    for (int round = 0; round < 20000; ++round) {
        std::string utf8(1 + random() % 8, '\0');
        for (char& byte : utf8)
            byte = char(utf8Alphabet[random() % std::size(utf8Alphabet)]);
        std::string reference;
        // This verdict steers the first half of the round: both UTF-8 conversions must return the
        // same, and the lenient reader must report the same fault yet read to the end.
        const bool accepted = tryIconv("UTF-32LE", "UTF-8", utf8, reference);
        std::u32string utf32;
        ASSERT_EQ(su::UTF8ToUTF32(utf8, utf32), accepted) << testing::PrintToString(utf8);
        if (accepted) {
            ASSERT_EQ(rawBytes(utf32), reference) << testing::PrintToString(utf8);
        }
        std::u16string utf16;
        ASSERT_EQ(su::UTF8ToUTF16(utf8, utf16), accepted) << testing::PrintToString(utf8);
        expectLenientReadingConsumesAll(utf8, accepted);

        std::u16string units(1 + random() % 4, u'\0');
        for (char16_t& unit : units)
            unit = utf16Alphabet[random() % std::size(utf16Alphabet)];
        const bool unitsAccepted = tryIconv("UTF-8", "UTF-16LE", rawBytes(units), reference);
        std::string back;
        ASSERT_EQ(su::UTF16ToUTF8(units, back), unitsAccepted) << testing::PrintToString(rawBytes(units));
        if (unitsAccepted) {
            ASSERT_EQ(back, reference);
        }
    }
}

TEST(StringUtils, LongTextConvertsToUtf32ExactlyAsIconvDoes)
{
    // Texts long enough to be read in windows: well-formed characters of every length, one byte of
    // them overwritten with an edge byte in most rounds, so that faults land at and across window ends.
    const char32_t characters[] = {U'a', U'\u007f', U'\u0080', U'\u07ff', U'\u0800', U'\ud7ff', U'\ue000', U'\uffff',
                                   U'\U00010000', U'\U0010ffff'};
    const uint8_t edgeBytes[] = {0x00, 0x7F, 0x80, 0xBF, 0xC0, 0xC1, 0xC2, 0xE0, 0xED, 0xF0, 0xF4, 0xF5, 0xFF};
    std::mt19937 random(23);
    for (int round = 0; round < 3000; ++round) {
        std::u32string text;
        for (size_t count = 20 + random() % 200; text.size() < count;)
            text.push_back(characters[random() % std::size(characters)]);
        std::string utf8;
        ASSERT_TRUE(su::UTF32ToUTF8(text, utf8));
        // The overwritten byte can leave the text well formed, as when 0x7F replaces an 'a', so
        // the expected verdict comes from iconv and not from this branch.
        if (random() % 4 != 0)
            utf8[random() % utf8.size()] = char(edgeBytes[random() % std::size(edgeBytes)]);
        if (random() % 8 == 0)
            utf8.resize(utf8.size() - 1 - random() % 3);
        std::string reference;
        const bool accepted = tryIconv("UTF-32LE", "UTF-8", utf8, reference);
        // The preset value shows on refusal that the out string wasn't touched; on success it must
        // be gone entirely.
        std::u32string utf32 = U"kept";
        ASSERT_EQ(su::UTF8ToUTF32(utf8, utf32), accepted) << testing::PrintToString(utf8);
        EXPECT_TRUE(accepted ? rawBytes(utf32) == reference : utf32 == U"kept") << testing::PrintToString(utf8);
    }
}

TEST(StringUtils, WellFormedTextConvertsToTheExpectedUnits)
{
    std::u16string utf16;
    ASSERT_TRUE(su::UTF8ToUTF16("\xe2\x82\xac", utf16));
    EXPECT_EQ(utf16, u"\u20ac");
    ASSERT_TRUE(su::UTF8ToUTF16("\xf0\x9f\x98\x80", utf16));
    // U+1F600 less 0x10000 is 0xF600: its upper ten bits 0x3D give 0xD83D and its lower ten 0x200
    // give 0xDE00. The outer parentheses keep the comma from splitting the macro's arguments.
    EXPECT_EQ(utf16, (std::u16string{char16_t(0xD83D), char16_t(0xDE00)}));

    std::string utf8;
    ASSERT_TRUE(su::UTF16ToUTF8(std::u16string{char16_t(0xD83D), char16_t(0xDE00)}, utf8));
    EXPECT_EQ(utf8, "\xf0\x9f\x98\x80");
}

TEST(StringUtils, IllFormedInputFailsAndLeavesTheOutStringAlone)
{
    const std::u16string kept16 = u"kept";
    const std::u32string kept32 = U"kept";
    const std::string kept8 = "kept";
    // In order: a sequence cut short after good text, an overlong zero, the surrogate U+D800,
    // U+110000 just past the last code point, and a byte UTF-8 never uses. The first shows that
    // "ok" must not reach the out string although it is well formed by itself.
    for (const std::string bad : {"ok\xe2", "\xc0\x80", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xff"}) {
        std::u16string utf16 = kept16;
        EXPECT_FALSE(su::UTF8ToUTF16(bad, utf16)) << bad;
        EXPECT_EQ(utf16, kept16);
        std::u32string utf32 = kept32;
        EXPECT_FALSE(su::UTF8ToUTF32(bad, utf32)) << bad;
        EXPECT_EQ(utf32, kept32);
    }
    for (const std::u16string& bad : {std::u16string{char16_t(0xD800)}, std::u16string{char16_t(0xDC00), u'a'},
                                     std::u16string{char16_t(0xD800), u'a'}}) {
        std::string utf8 = kept8;
        EXPECT_FALSE(su::UTF16ToUTF8(bad, utf8));
        EXPECT_EQ(utf8, kept8);
    }
    for (const std::u32string& bad : {std::u32string{char32_t(0x110000)}, std::u32string{char32_t(0xD800)}}) {
        std::string utf8 = kept8;
        EXPECT_FALSE(su::UTF32ToUTF8(bad, utf8));
        EXPECT_EQ(utf8, kept8);
    }
}

TEST(StringUtils, EmptySourceClearsTheOutString)
{
    // The old text tells success with no output apart from failure, which would leave the string
    // as it was.
    std::u16string utf16 = u"old";
    EXPECT_TRUE(su::UTF8ToUTF16("", utf16));
    EXPECT_TRUE(utf16.empty());
    std::string utf8 = "old";
    EXPECT_TRUE(su::UTF32ToUTF8(U"", utf8));
    EXPECT_TRUE(utf8.empty());
}

TEST(StringUtils, CodePointClassesCoverTheirRangesInclusively)
{
    struct Case {
        char32_t c;
        bool cjk;
        bool space;
        bool nonBreaking;
    };
    // Ranges are probed at their edges: 0x2E80 and 0x2FDF are CJK, 0x2E7F and 0x2FE0 are not. The
    // classes overlap: 0x3000 is both CJK and a space, 0x00A0 both a space and non-breaking, while
    // 0x2060 is non-breaking but no space.
    const std::vector<Case> cases = {
        {U'a', false, false, false},    {0x0009, false, true, false},  {0x000D, false, true, false},
        {0x000E, false, false, false},  {0x0020, false, true, false},  {0x0085, false, true, false},
        {0x00A0, false, true, true},    {0x1680, false, true, false},  {0x2000, false, true, false},
        {0x2007, false, true, true},    {0x200A, false, true, false},  {0x200B, false, false, false},
        {0x2028, false, true, false},   {0x2029, false, true, false},  {0x202F, false, true, true},
        {0x205F, false, true, false},   {0x2060, false, false, true},  {0x3000, true, true, false},
        {0x2E7F, false, false, false},  {0x2E80, true, false, false},  {0x2FDF, true, false, false},
        {0x2FE0, false, false, false},  {0x2FF0, true, false, false},  {0x9FBF, true, false, false},
        {0x9FC0, false, false, false},  {0xAC00, true, false, false},  {0xD7AF, true, false, false},
        {0xD7B0, false, false, false},  {0xF900, true, false, false},  {0xFAFF, true, false, false},
        {0xFE30, true, false, false},   {0xFE4F, true, false, false},  {0xFE50, false, false, false},
        {0x1F003, false, false, false}, {0x1F004, true, false, false}, {0x1F682, true, false, false},
        {0x1F683, false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(su::isCJKUnicode(c.c), c.cjk) << std::hex << uint32_t(c.c);
        EXPECT_EQ(su::isUnicodeSpace(c.c), c.space) << std::hex << uint32_t(c.c);
        EXPECT_EQ(su::isUnicodeNonBreaking(c.c), c.nonBreaking) << std::hex << uint32_t(c.c);
    }
}
