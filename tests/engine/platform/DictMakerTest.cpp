/*
 * Checks how DictMaker turns the start, text and end events of a plist into a ValueMap or a
 * ValueVector, with resultKind choosing which one is filled. Small helpers wrap a body in a plist
 * element, parse it and hand back the result, so a typical test is one string and the values
 * expected from it. Another test calls the handlers directly to send event orders that a parsed
 * document cannot give. The cases run from scalars and number limits through nesting and key
 * pairing to documents that fail or ask for no result.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "SaxTestSupport.h"
#include "base/Value.h"
#include "platform/DictMaker.h"
#include "platform/SAXParser.h"
#include "support/ChildProcess.h"
#include "support/LogCapture.h"
#include "support/TempDirectory.h"

namespace {

using ax::DictMaker;
using ax::Value;
using ax::ValueMap;
using ax::ValueVector;
using Type = ax::Value::Type;

// Returns the whole maker, so a caller can look at both results. Without ok, a failed parse shows
// up only as missing values.
DictMaker read(const std::string& document, DictMaker::ResultKind kind, bool* ok = nullptr)
{
    ax::test::LogCapture log;
    return saxtest::readPlist(document, kind, ok);
}

ValueMap readDict(const std::string& body)
{
    return read("<plist>" + body + "</plist>\n", DictMaker::ResultKind::DICTIONARY).resultMap;
}

ValueVector readArray(const std::string& body)
{
    return read("<plist>" + body + "</plist>\n", DictMaker::ResultKind::ARRAY).resultVector;
}

// Gives Value::Null for an absent key, so a wrong result fails the comparison instead of throwing.
// The reference may point into the map, which has to outlive it.
const Value& at(const ValueMap& map, const std::string& key)
{
    const auto it = map.find(key);
    return it == map.end() ? Value::Null : it->second;
}

TEST(DictMaker, ReadsEveryScalarKind)
{
    const ValueMap map = readDict(
        "<dict><key>a</key><string>x</string><key>b</key><integer>12abc</integer>"
        "<key>c</key><real>2.5e1</real><key>d</key><true/><key>e</key><false/>"
        "<key>f</key><string>a &amp; b</string><key>g</key><integer></integer><key>h</key><string></string>"
        "<key>i</key><string>  padded\n</string></dict>");
    // The count catches stray entries that the lookups below would miss. Among the values, 12abc
    // is read up to its first non-digit and gives 12, and an integer element without text gives 0.
    EXPECT_EQ(map.size(), 9u);
    EXPECT_EQ(at(map, "a"), Value("x"));
    EXPECT_EQ(at(map, "b"), Value(12));
    EXPECT_EQ(at(map, "c"), Value(25.0));
    EXPECT_EQ(at(map, "d"), Value(true));
    EXPECT_EQ(at(map, "e"), Value(false));
    EXPECT_EQ(at(map, "f"), Value("a & b"));
    EXPECT_EQ(at(map, "g"), Value(0));
    EXPECT_EQ(at(map, "h"), Value(""));
    EXPECT_EQ(at(map, "i"), Value("  padded\n"));
}

TEST(DictMaker, IntegersKeepTheirValueInTheNarrowestKind)
{
    struct Case {
        const char* text;
        Value expected;
    };
    // The kind widens only when it must: 2147483647 is an int, one more needs int64_t, and
    // 9223372036854775808, one past the int64_t maximum, needs uint64_t. Beyond those ranges the
    // value stops at the uint64_t maximum or the int64_t minimum. Blanks and one sign may lead,
    // the first non-digit ends the number, and text with no number at its start, such as --1,
    // gives 0.
    const Case cases[] = {
        {"2147483647", Value(2147483647)},
        {"-2147483648", Value(int(-2147483647 - 1))},
        {"2147483648", Value(int64_t(2147483648LL))},
        {"-2147483649", Value(int64_t(-2147483649LL))},
        {"9223372036854775807", Value(std::numeric_limits<int64_t>::max())},
        {"-9223372036854775808", Value(std::numeric_limits<int64_t>::min())},
        {"9223372036854775808", Value(uint64_t(9223372036854775808ULL))},
        {"18446744073709551615", Value(std::numeric_limits<uint64_t>::max())},
        {"99999999999999999999999", Value(std::numeric_limits<uint64_t>::max())},
        {"-99999999999999999999999", Value(std::numeric_limits<int64_t>::min())},
        {" \t+42x", Value(42)},
        {"-", Value(0)},
        {"abc", Value(0)},
        {"--1", Value(0)},
    };
    for (const Case& c : cases) {
        const ValueVector items = readArray(std::string("<array><integer>") + c.text + "</integer></array>");
        // An assertion and not an expectation, because items[0] must not be touched when the array
        // is empty.
        ASSERT_EQ(items.size(), 1u) << c.text;
        EXPECT_EQ(items[0], c.expected) << c.text;
    }
}

// A numeric locale with a decimal comma, built by the test: the machine may have none installed.
class ScopedCommaDecimalLocale {
public:
    ScopedCommaDecimalLocale() : locales("LOCPATH", dir.path())
    {
        // The source swaps the usual roles: the comma is the decimal point and the full stop
        // separates thousands.
        dir.writeFile("comma.src", "LC_NUMERIC\ndecimal_point \"<U002C>\"\nthousands_sep \"<U002E>\"\ngrouping 3\nEND LC_NUMERIC\n");
        // Warnings about the categories left out make the status 1; the locale is written all the same.
        ax::test::runChildProcess("/usr/bin/localedef", {"-c", "-i", "comma.src", "-f", "ANSI_X3.4-1968", dir / "kcomma"}, dir.path(), {});
        // The result is not checked here. The test that uses the class looks at localeconv
        // instead, which shows whether the locale really took effect.
        setlocale(LC_NUMERIC, "kcomma");
    }
    // setlocale acts on the whole process, so without this reset later tests would run with the
    // comma. The body runs before the members are destroyed, while the locale's files still exist.
    ~ScopedCommaDecimalLocale() { setlocale(LC_NUMERIC, "C"); }

private:
    // Declared before locales on purpose: members are built in this order, and LOCPATH needs
    // dir.path(). Destruction runs the other way, so the variable's guard goes before the
    // directory does.
    ax::test::TempDirectory dir;
    ax::test::ScopedEnvironment locales;
};

TEST(DictMaker, RealsAreReadLikeAtofInTheClassicLocale)
{
    const ScopedCommaDecimalLocale commaLocale;
    // If the comma locale had not loaded, the cases below could pass without proving anything
    // about locales.
    ASSERT_STREQ(localeconv()->decimal_point, ",");
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        const char* text;
        double expected;
    };
    // The text 1,5 gives 1.0 because the comma ends the number, where a reader that followed the
    // current locale would give 1.5. 1e400 is too large for a double and becomes infinity, and
    // 1e-400 is too small and becomes 0.
    const Case cases[] = {
        {"2.5e1", 25.0},
        {" 1.5x", 1.5},
        {"+3", 3.0},
        {"-0.125", -0.125},
        {".5", 0.5},
        {"abc", 0.0},
        {"", 0.0},
        {"1,5", 1.0},
        {"inf", infinity},
        {"-inf", -infinity},
        {"1e400", infinity},
        {"-1e400", -infinity},
        {"1e-400", 0.0},
        {"0.1", 0.1},
    };
    for (const Case& c : cases) {
        const ValueVector items = readArray(std::string("<array><real>") + c.text + "</real></array>");
        ASSERT_EQ(items.size(), 1u) << c.text;
        ASSERT_EQ(items[0].getType(), Type::DOUBLE) << c.text;
        // Compared without tolerance: 0.1 has to come out as exactly the double that the C++
        // literal gives.
        EXPECT_EQ(items[0].asDouble(), c.expected) << c.text;
    }
}

TEST(DictMaker, NestedContainersLandInTheirParents)
{
    // The keys sub and after follow containers that have already closed. They reach the outer map
    // only if each closing tag makes the parent current again.
    const ValueMap map = readDict(
        "<dict><key>list</key><array><integer>1</integer><dict><key>x</key><string>y</string></dict>"
        "<array><true/></array></array><key>sub</key><dict><key>z</key><real>1</real></dict>"
        "<key>after</key><string>v</string></dict>");
    ASSERT_EQ(at(map, "list").getType(), Type::VECTOR);
    const ValueVector& list = at(map, "list").asValueVector();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0], Value(1));
    ASSERT_EQ(list[1].getType(), Type::MAP);
    EXPECT_EQ(at(list[1].asValueMap(), "x"), Value("y"));
    EXPECT_EQ(list[2], Value(ValueVector{Value(true)}));
    ASSERT_EQ(at(map, "sub").getType(), Type::MAP);
    EXPECT_EQ(at(at(map, "sub").asValueMap(), "z"), Value(1.0));
    EXPECT_EQ(at(map, "after"), Value("v"));
}

TEST(DictMaker, KeysPairWithTheValuesThatFollowThem)
{
    // The second value under one key replaces the first; an ignored element stores nothing.
    const ValueMap map = readDict(
        "<dict><key>a</key><string>1</string><string>2</string>"
        "<key>b</key><date>2020-01-01T00:00:00Z</date><key>c</key><data>AAAA</data><integer>3</integer>"
        "<key></key><string>empty key</string><key>sp<!-- -->lit</key><string>a<!-- -->b</string></dict>");
    EXPECT_EQ(at(map, "a"), Value("2"));
    EXPECT_EQ(map.count("b"), 0u);
    // The ignored data element does not use up the key, so c is still waiting when the integer
    // arrives.
    EXPECT_EQ(at(map, "c"), Value(3));
    EXPECT_EQ(at(map, ""), Value("empty key"));
    // A comment inside an element can split its text into several text events, so the pieces must
    // be joined: sp and lit make split, a and b make ab.
    EXPECT_EQ(at(map, "split"), Value("ab"));
    EXPECT_EQ(map.size(), 4u);
}

TEST(DictMaker, ContentWithoutAContainerInTheResultIsDropped)
{
    // Only top-level dictionaries feed this result. The top-level array is dropped along with the
    // dictionary inside it, so k is absent, and the key and string outside do not overwrite a. The
    // two dictionaries are merged into one map holding a and b.
    const ValueMap fromDict = readDict(
        "<string>before</string><array><string>x</string><dict><key>k</key><string>v</string></dict></array>"
        "<dict><key>a</key><array/></dict><key>a</key><string>outside</string><array><string>y</string></array>"
        "<dict><key>b</key><true/></dict>");
    EXPECT_EQ(fromDict.size(), 2u);
    EXPECT_EQ(at(fromDict, "a"), Value(ValueVector{}));
    EXPECT_EQ(at(fromDict, "b"), Value(true));

    // The same rule for arrays: one inside a top-level dictionary is dropped, while two top-level
    // arrays are joined in document order into 1, 2.
    const ValueVector fromArray = readArray(
        "<dict><key>k</key><array><string>x</string></array></dict><string>outside</string>"
        "<array><integer>1</integer></array><array><integer>2</integer></array>");
    EXPECT_EQ(fromArray, (ValueVector{Value(1), Value(2)}));
}

TEST(DictMaker, UnmatchedClosingTagsAreIgnored)
{
    // The parser always reports the start tag's name, so only a direct caller can send these.
    DictMaker maker;
    maker.resultKind = DictMaker::ResultKind::DICTIONARY;
    // An attribute list ends with a null pointer, so this one has no attributes.
    const char* none[] = {nullptr};
    const auto text = [&](const char* s) { maker.textHandler(nullptr, s, std::char_traits<char>::length(s)); };
    // Nothing is open yet, so these two closing tags must leave the maker ready for a normal
    // start.
    maker.endElement(nullptr, "dict");
    maker.endElement(nullptr, "array");
    maker.startElement(nullptr, "dict", none);
    maker.startElement(nullptr, "key", none);
    text("a");
    maker.endElement(nullptr, "key");
    maker.startElement(nullptr, "array", none);
    // The innermost open container is the array, so this end does not match and x must still go
    // into the array.
    maker.endElement(nullptr, "dict");
    maker.startElement(nullptr, "string", none);
    text("x");
    maker.endElement(nullptr, "string");
    maker.endElement(nullptr, "array");
    // The array is already closed. If this end closed the dictionary instead, b would be lost.
    maker.endElement(nullptr, "array");
    maker.startElement(nullptr, "key", none);
    text("b");
    maker.endElement(nullptr, "key");
    maker.startElement(nullptr, "true", none);
    maker.endElement(nullptr, "true");
    maker.endElement(nullptr, "dict");
    maker.endElement(nullptr, "dict");

    EXPECT_EQ(at(maker.resultMap, "a"), Value(ValueVector{Value("x")}));
    EXPECT_EQ(at(maker.resultMap, "b"), Value(true));
    EXPECT_EQ(maker.resultMap.size(), 2u);
}

TEST(DictMaker, FailedParseKeepsWhatWasBuiltBeforeTheError)
{
    // Starts as true, so the false below must have come from the parse.
    bool ok = true;
    // XML does not allow the character reference &#0;, so parsing stops there. By then a is
    // stored, but b has no finished value and leaves no entry.
    const DictMaker maker = read("<plist><dict><key>a</key><integer>1</integer><key>b</key><string>&#0;</string>",
        DictMaker::ResultKind::DICTIONARY, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(maker.resultMap.size(), 1u);
    EXPECT_EQ(at(maker.resultMap, "a"), Value(1));
}

TEST(DictMaker, ReadWithoutResultKindBuildsNothing)
{
    // The document holds both a dictionary and an array, so either result would show an entry if
    // it were filled.
    const DictMaker maker = read("<plist><dict><key>a</key><true/></dict><array><true/></array></plist>",
        DictMaker::ResultKind::NONE);
    EXPECT_TRUE(maker.resultMap.empty());
    EXPECT_TRUE(maker.resultVector.empty());
}

}
