/*
 * Pins down the low-level UTF converters, which advance the caller's source and target pointers
 * and report why they stopped. The run helpers wrap one call: they offer a buffer of limited room
 * and turn the moved pointers into text written and units consumed, so tests compare the stopping
 * point as well as the result. Tables cover strict and lenient mode, full targets and the checks
 * on single sequences. The last test measures the strict window decoders against convert8to32 on
 * long random text.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/Utf.h"

using namespace ax::utf;

namespace {

// consumed counts the source bytes up to where the converter stopped, which tells a stop before a
// faulty sequence from a reading that went past it.
struct Converted8to32 {
    UtfResult result;
    std::u32string text;
    size_t consumed;
};

// A small room forces UTF_TARGET_EXHAUSTED; the default exceeds what the table cases need. partial
// says that more input may follow, so a sequence cut short at the end is left unread.
Converted8to32 run8to32(const std::string& bytes, UtfMode mode, bool partial = false, size_t room = 64)
{
    std::u32string target(room, U'\0');
    const char* source = bytes.data();
    char32_t* cursor = target.data();
    const UtfResult result = convert8to32(&source, bytes.data() + bytes.size(), &cursor, target.data() + room, mode, partial);
    target.resize(size_t(cursor - target.data()));
    return {result, target, size_t(source - bytes.data())};
}

struct Converted8to16 {
    UtfResult result;
    std::u16string text;
    size_t consumed;
};

Converted8to16 run8to16(const std::string& bytes, UtfMode mode, size_t room = 64)
{
    std::u16string target(room, u'\0');
    const char* source = bytes.data();
    char16_t* cursor = target.data();
    const UtfResult result = convert8to16(&source, bytes.data() + bytes.size(), &cursor, target.data() + room, mode);
    target.resize(size_t(cursor - target.data()));
    return {result, target, size_t(source - bytes.data())};
}

struct ConvertedTo8 {
    UtfResult result;
    std::string text;
    size_t consumed;
};

// Both writers share this body because their signatures differ only in the source unit. consumed
// counts units, not bytes, so a surrogate pair counts 2.
template <typename Unit, typename Convert>
ConvertedTo8 runTo8(const std::basic_string<Unit>& units, Convert convert, UtfMode mode, size_t room)
{
    std::string target(room, '\0');
    const Unit* source = units.data();
    char* cursor = target.data();
    const UtfResult result = convert(&source, units.data() + units.size(), &cursor, target.data() + room, mode);
    target.resize(size_t(cursor - target.data()));
    return {result, target, size_t(source - units.data())};
}

ConvertedTo8 run16to8(const std::u16string& units, UtfMode mode, size_t room = 64)
{
    return runTo8(units, convert16to8, mode, room);
}

ConvertedTo8 run32to8(const std::u32string& units, UtfMode mode, size_t room = 64)
{
    return runTo8(units, convert32to8, mode, room);
}

}

TEST(Utf, Utf8To32FollowsTheModeOnIllFormedSequences)
{
    struct Case {
        std::string bytes;
        Converted8to32 strict;
        Converted8to32 lenient;
    };
    // Strict mode stops at the start of the faulty sequence. Lenient mode writes one U+FFFD for
    // the longest prefix that could still have become a character: E1 80 41 gives one and then A,
    // while ED A0 80 gives three, since A0 can't follow ED. For the final F0 80 strict mode
    // reports exhaustion, as F0 announces four bytes and two are there, although 80 can't follow
    // F0 either.
    const std::vector<Case> cases = {
        {"a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", {UTF_OK, U"a\u00e9\u20ac\U0001F600", 10}, {UTF_OK, U"a\u00e9\u20ac\U0001F600", 10}},
        {"\xe1\x80\x41", {UTF_SOURCE_ILLEGAL, U"", 0}, {UTF_SOURCE_ILLEGAL, U"\uFFFDA", 3}},
        {"x\xc0\x80", {UTF_SOURCE_ILLEGAL, U"x", 1}, {UTF_SOURCE_ILLEGAL, U"x\uFFFD\uFFFD", 3}},
        {"\xed\xa0\x80", {UTF_SOURCE_ILLEGAL, U"", 0}, {UTF_SOURCE_ILLEGAL, U"\uFFFD\uFFFD\uFFFD", 3}},
        {"\xf4\x90\x80\x80", {UTF_SOURCE_ILLEGAL, U"", 0}, {UTF_SOURCE_ILLEGAL, U"\uFFFD\uFFFD\uFFFD\uFFFD", 4}},
        {"\xf8\x88\x80\x80\x80", {UTF_SOURCE_ILLEGAL, U"", 0}, {UTF_SOURCE_ILLEGAL, std::u32string(5, U'\uFFFD'), 5}},
        {"\x80z", {UTF_SOURCE_ILLEGAL, U"", 0}, {UTF_SOURCE_ILLEGAL, U"\uFFFDz", 2}},
        {"A\xf0\x9f\x98", {UTF_SOURCE_EXHAUSTED, U"A", 1}, {UTF_SOURCE_ILLEGAL, U"A\uFFFD", 4}},
        {"A\xe2", {UTF_SOURCE_EXHAUSTED, U"A", 1}, {UTF_SOURCE_ILLEGAL, U"A\uFFFD", 2}},
        {"A\xf0\x80", {UTF_SOURCE_EXHAUSTED, U"A", 1}, {UTF_SOURCE_ILLEGAL, U"A\uFFFD\uFFFD", 3}},
    };
    for (const auto& c : cases) {
        for (auto [mode, expected] : {std::pair{UTF_STRICT, c.strict}, std::pair{UTF_LENIENT, c.lenient}}) {
            const Converted8to32 got = run8to32(c.bytes, mode);
            EXPECT_EQ(got.result, expected.result) << c.bytes << " mode " << mode;
            EXPECT_EQ(got.text, expected.text) << c.bytes << " mode " << mode;
            EXPECT_EQ(got.consumed, expected.consumed) << c.bytes << " mode " << mode;
        }
    }
}

TEST(Utf, Utf8To32LeavesASequenceCutShortInPartialInput)
{
    // Even in lenient mode the two trailing bytes aren't replaced: consumed stays at 2, so the
    // caller can put F0 9F in front of the next piece.
    const Converted8to32 got = run8to32("ab\xf0\x9f", UTF_LENIENT, true);
    EXPECT_EQ(got.result, UTF_SOURCE_EXHAUSTED);
    EXPECT_EQ(got.text, U"ab");
    EXPECT_EQ(got.consumed, 2u);
}

TEST(Utf, Utf8To32StopsBeforeTheCharacterThatDoesNotFit)
{
    // "ab" uses up the room of 2. The second and third inputs need a U+FFFD next, and without room
    // for it the full target is reported rather than the fault.
    for (const std::string bytes : {"ab\xe2\x82\xac", "ab\xe1\x80\x41", "ab\xe2"}) {
        const Converted8to32 got = run8to32(bytes, UTF_LENIENT, false, 2);
        EXPECT_EQ(got.result, UTF_TARGET_EXHAUSTED) << bytes;
        EXPECT_EQ(got.text, U"ab") << bytes;
        EXPECT_EQ(got.consumed, 2u) << bytes;
    }
}

TEST(Utf, Utf8To16RefusesIllFormedInputInBothModes)
{
    struct Case {
        std::string bytes;
        Converted8to16 expected;
    };
    // One expectation serves both modes, because convert8to16 writes no replacement character even
    // in lenient mode; it stops before the fault with the good text already written.
    const std::vector<Case> cases = {
        {"\xe2\x82\xac", {UTF_OK, u"\u20ac", 3}},
        {"\xf0\x9f\x98\x80", {UTF_OK, u"\xd83d\xde00", 4}},
        {"\xf4\x8f\xbf\xbf", {UTF_OK, u"\xdbff\xdfff", 4}},
        {"a\xc0\x80", {UTF_SOURCE_ILLEGAL, u"a", 1}},
        {"a\xed\xa0\x80", {UTF_SOURCE_ILLEGAL, u"a", 1}},
        {"\xf4\x90\x80\x80", {UTF_SOURCE_ILLEGAL, u"", 0}},
        {"\xe1\x80\x41", {UTF_SOURCE_ILLEGAL, u"", 0}},
        {"ab\xe2", {UTF_SOURCE_EXHAUSTED, u"ab", 2}},
    };
    for (const auto& c : cases) {
        for (UtfMode mode : {UTF_STRICT, UTF_LENIENT}) {
            const Converted8to16 got = run8to16(c.bytes, mode);
            EXPECT_EQ(got.result, c.expected.result) << c.bytes << " mode " << mode;
            EXPECT_EQ(got.text, c.expected.text) << c.bytes << " mode " << mode;
            EXPECT_EQ(got.consumed, c.expected.consumed) << c.bytes << " mode " << mode;
        }
    }
}

TEST(Utf, Utf8To16NeedsRoomForBothHalvesOfAPair)
{
    // The letter takes one of the two slots and the pair for U+1F600 needs two, so neither half is
    // written and its four bytes stay unread.
    const Converted8to16 got = run8to16("a\xf0\x9f\x98\x80", UTF_STRICT, 2);
    EXPECT_EQ(got.result, UTF_TARGET_EXHAUSTED);
    EXPECT_EQ(got.text, u"a");
    EXPECT_EQ(got.consumed, 1u);
}

TEST(Utf, Utf16To8HandlesSurrogatesByMode)
{
    struct Case {
        std::u16string units;
        ConvertedTo8 strict;
        ConvertedTo8 lenient;
    };
    // A high half at the very end is exhaustion in both modes, since its low half may still come.
    // Lenient mode writes other lone halves as three bytes and reports UTF_OK: 0xD800 splits into
    // 1101, 100000, 000000 and becomes ED A0 80. The literals are split before A because a hex
    // escape would otherwise take A as another digit.
    const std::vector<Case> cases = {
        {u"\xd83d\xde00", {UTF_OK, "\xf0\x9f\x98\x80", 2}, {UTF_OK, "\xf0\x9f\x98\x80", 2}},
        {u"a\xd800", {UTF_SOURCE_EXHAUSTED, "a", 1}, {UTF_SOURCE_EXHAUSTED, "a", 1}},
        {u"\xd800" u"A", {UTF_SOURCE_ILLEGAL, "", 0}, {UTF_OK, "\xed\xa0\x80" "A", 2}},
        {u"\xdc00" u"A", {UTF_SOURCE_ILLEGAL, "", 0}, {UTF_OK, "\xed\xb0\x80" "A", 2}},
        {u"\u00e9\u20ac", {UTF_OK, "\xc3\xa9\xe2\x82\xac", 2}, {UTF_OK, "\xc3\xa9\xe2\x82\xac", 2}},
    };
    for (const auto& c : cases) {
        for (auto [mode, expected] : {std::pair{UTF_STRICT, c.strict}, std::pair{UTF_LENIENT, c.lenient}}) {
            const ConvertedTo8 got = run16to8(c.units, mode);
            EXPECT_EQ(got.result, expected.result) << "mode " << mode;
            EXPECT_EQ(got.text, expected.text) << "mode " << mode;
            EXPECT_EQ(got.consumed, expected.consumed) << "mode " << mode;
        }
    }
}

TEST(Utf, Utf32To8ReplacesValuesBeyondUnicodeAndGoesOn)
{
    struct Case {
        std::u32string units;
        UtfMode mode;
        ConvertedTo8 expected;
    };
    // Values above 0x10FFFF become EF BF BD, the UTF-8 form of U+FFFD, in both modes; the
    // conversion goes on to A, yet the result stays UTF_SOURCE_ILLEGAL. A surrogate stops strict
    // mode before it, and lenient mode encodes it as three bytes.
    const std::vector<Case> cases = {
        {std::u32string{char32_t(0x110000), U'A'}, UTF_STRICT, {UTF_SOURCE_ILLEGAL, "\xef\xbf\xbd" "A", 2}},
        {std::u32string{char32_t(0x110000), U'A'}, UTF_LENIENT, {UTF_SOURCE_ILLEGAL, "\xef\xbf\xbd" "A", 2}},
        {std::u32string{U'a', char32_t(0xD800)}, UTF_STRICT, {UTF_SOURCE_ILLEGAL, "a", 1}},
        {std::u32string{U'a', char32_t(0xD800)}, UTF_LENIENT, {UTF_OK, "a\xed\xa0\x80", 2}},
        {U"\U0010FFFF", UTF_STRICT, {UTF_OK, "\xf4\x8f\xbf\xbf", 1}},
    };
    for (const auto& c : cases) {
        const ConvertedTo8 got = run32to8(c.units, c.mode);
        EXPECT_EQ(got.result, c.expected.result) << "mode " << c.mode;
        EXPECT_EQ(got.text, c.expected.text) << "mode " << c.mode;
        EXPECT_EQ(got.consumed, c.expected.consumed) << "mode " << c.mode;
    }
}

TEST(Utf, WritersStopBeforeTheCharacterThatDoesNotFit)
{
    // After "ab" two of the four bytes are left and the euro sign needs three, so it isn't
    // started. In the second case three are left and U+1F600 needs four.
    const ConvertedTo8 from16 = run16to8(u"ab\u20ac", UTF_STRICT, 4);
    EXPECT_EQ(from16.result, UTF_TARGET_EXHAUSTED);
    EXPECT_EQ(from16.text, "ab");
    EXPECT_EQ(from16.consumed, 2u);
    const ConvertedTo8 from32 = run32to8(U"a\U0001F600", UTF_STRICT, 4);
    EXPECT_EQ(from32.result, UTF_TARGET_EXHAUSTED);
    EXPECT_EQ(from32.text, "a");
    EXPECT_EQ(from32.consumed, 1u);
}

TEST(Utf, LegalSequencesFollowTheWellFormedTable)
{
    struct Case {
        std::string bytes;
        bool legal;
    };
    // Rows sit on the edges of the ranges: E0 A0 80 is U+0800, the first character that needs
    // three bytes, while E0 9F BF would be an overlong U+07FF. Rows with a zero byte give their
    // length, because a string built from the literal alone would end there; they check that the
    // narrower upper limits after ED and F4 keep the lower limit 80.
    const std::vector<Case> cases = {
        {"A", true},          {"\x7f", true},           {"\x80", false},          {"\xc1\xbf", false},
        {"\xc2\x80", true},   {"\xdf\xbf", true},       {"\xc2\x7f", false},      {"\xc2\xc0", false},
        {"\xe0\x9f\xbf", false}, {"\xe0\xa0\x80", true}, {"\xed\x9f\xbf", true},  {"\xed\xa0\x80", false},
        {"\xee\x80\x80", true}, {"\xe1\x80\x7f", false}, {"\xf0\x8f\xbf\xbf", false}, {"\xf0\x90\x80\x80", true},
        {"\xf4\x8f\xbf\xbf", true}, {"\xf4\x90\x80\x80", false}, {"\xf5\x80\x80\x80", false},
        {"\xf8\x88\x80\x80\x80", false}, {std::string("\xed\x00\xbf", 3), false}, {std::string("\xf4\x00\x80\x80", 4), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isLegalUtf8Sequence(reinterpret_cast<const uint8_t*>(c.bytes.data()), int(c.bytes.size())), c.legal)
            << c.bytes;
}

TEST(Utf, IllFormedSubpartIsTheLongestPrefixOfAWellFormedSequence)
{
    struct Case {
        std::string bytes;
        int length;
    };
    // Each non-empty row yields at least 1, even a plain A, so a reader that skips by this length
    // moves forward. F0 90 80 yields 3, as only the last byte is lacking, while F0 8F yields 1
    // because 8F can't follow F0.
    const std::vector<Case> cases = {
        {"", 0},           {"\x41", 1},          {"\xc2", 1},          {"\xc2\x41", 1},      {"\x80\x80", 1},
        {"\xe0\x9f", 1},   {"\xe0\xa0", 2},      {"\xe0\xa0\x41", 2},  {"\xed\xa0\x80", 1},  {"\xed\x9f", 2},
        {"\xe1\x80\x41", 2}, {"\xef\xbf", 2},    {"\xf0\x8f", 1},      {"\xf0\x90", 2},      {"\xf0\x90\x80", 3},
        {"\xf0\x90\x41", 2}, {"\xf3\x80\x80\x41", 3}, {"\xf4\x90", 1}, {"\xf4\x8f\x80", 3},  {"\xf5\x80", 1},
        {"\xff", 1},
    };
    for (const auto& c : cases) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(c.bytes.data());
        EXPECT_EQ(illFormedSubpartLength(bytes, bytes + c.bytes.size()), c.length) << c.bytes;
    }
}

TEST(Utf, StrictDecodersAgreeWithTheCheckedConversionOnLongText)
{
    // Every window decoder the processor runs against the one-sequence-at-a-time conversion: texts of every sequence length, hit by edge bytes, runs of continuations longer
    // than a window, or a cut at the end, so that faults land in every lane and across window ends.
    const char32_t characters[] = {U'a', U'\u007f', U'\u0080', U'\u07ff', U'\u0800', U'\ud7ff', U'\ue000', U'\uffff',
                                   U'\U00010000', U'\U0010ffff'};
    const char edgeBytes[] = {'\x00', '\x7f', '\x80', '\xbf', '\xc0', '\xc1', '\xc2', '\xe0', '\xed', '\xef', '\xf0',
                              '\xf4', '\xf5', '\xf8', '\xff'};
    std::mt19937 random(29);
    for (int round = 0; round < 4000; ++round) {
        std::u32string text;
        for (size_t count = 16 + random() % 300; text.size() < count;)
            text.push_back(characters[random() % std::size(characters)]);
        // Four bytes per character is the longest UTF-8 form, so the conversion below can't run
        // out of room.
        std::string utf8(text.size() * 4, '\0');
        const char32_t* source32 = text.data();
        char* cursor8 = utf8.data();
        ASSERT_EQ(convert32to8(&source32, text.data() + text.size(), &cursor8, utf8.data() + utf8.size(), UTF_STRICT),
                  UTF_OK);
        utf8.resize(size_t(cursor8 - utf8.data()));
        // About one round in five stays intact. Damage may still leave well-formed text, so the
        // checked conversion below decides what is expected.
        switch (random() % 5) {
        case 0: break;
        case 1: utf8[random() % utf8.size()] = edgeBytes[random() % std::size(edgeBytes)]; break;
        case 2: utf8.insert(random() % utf8.size(), 1 + random() % 80, '\x80'); break;
        case 3: utf8.resize(utf8.size() - 1 - random() % 3); break;
        default:
            utf8[random() % utf8.size()] = edgeBytes[random() % std::size(edgeBytes)];
            utf8[random() % utf8.size()] = edgeBytes[random() % std::size(edgeBytes)];
            break;
        }

        // Each character takes at least one byte, so room for utf8.size() units can't run out, and
        // a result other than UTF_OK means a fault in the text.
        const Converted8to32 checked = run8to32(utf8, UTF_STRICT, false, utf8.size());
        const bool wellFormed = checked.result == UTF_OK;
        const char* end = utf8.data() + utf8.size();
        for (auto decoder : {Utf8Decoder::SCALAR, Utf8Decoder::AVX2, Utf8Decoder::AVX512}) {
            // A decoder that isn't available is passed over, so what the test covers depends on
            // the machine.
            if (!hasUtf8Decoder(decoder))
                continue;
            // Well-formed text has one lead byte per character, so this room is an exact fit;
            // damaged text gets a buffer counted the same way.
            std::u32string decoded(countUtf8Leads(utf8.data(), end), U'\0');
            char32_t* written = decodeStrictUtf8With(decoder, utf8.data(), end, decoded.data());
            // A null return is all a decoder says about a fault; unlike convert8to32 it gives no
            // position or partial text to compare.
            ASSERT_EQ(written != nullptr, wellFormed) << int(decoder) << " " << testing::PrintToString(utf8);
            if (wellFormed) {
                decoded.resize(size_t(written - decoded.data()));
                ASSERT_TRUE(decoded == checked.text) << int(decoder) << " " << testing::PrintToString(utf8);
            }
        }
    }
}
