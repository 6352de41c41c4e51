/*
 * Writes trees as property lists, reads them back and compares the two. The early tests look at
 * the text itself, directly and through pugixml; the later ones go through DictMaker, or through
 * FileUtils for real files. The last two tests tie the depth limits of writer and reader together:
 * the writer refuses a tree that the reader could not load, and what the reader keeps of an overly
 * deep document can be written again. PlistWriter reports a refusal as an empty string, FileUtils
 * as false.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "SaxTestSupport.h"
#include "base/Value.h"
#include "platform/DictMaker.h"
#include "platform/FileUtils.h"
#include "platform/PlistWriter.h"
#include "platform/SAXParser.h"
#include "support/LogCapture.h"
#include "support/TempDirectory.h"

namespace {

using ax::DictMaker;
using ax::PlistWriter;
using ax::Value;
using ax::ValueMap;
using ax::ValueVector;

// What stands before the <plist> element; the first test compares whole documents against it, line
// breaks included.
const std::string kHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n";

// For documents that must load cleanly: a failed parse or a single log line fails the test. The
// test with unclosed documents calls saxtest::readPlist directly, because it expects warnings.
DictMaker readBack(const std::string& xml, DictMaker::ResultKind kind)
{
    ax::test::LogCapture log;
    bool parsed = false;
    DictMaker maker = saxtest::readPlist(xml, kind, &parsed);
    EXPECT_TRUE(parsed) << xml;
    EXPECT_TRUE(log.empty());
    return maker;
}

TEST(PlistWriter, EmptyContainersAreWrittenAsEmptyElements)
{
    // An empty container still needs its element, or the document would have no root value to
    // read.
    EXPECT_EQ(PlistWriter::toXml(ValueMap{}), kHeader + "<plist>\n  <dict />\n</plist>\n");
    EXPECT_EQ(PlistWriter::toXml(ValueVector{}), kHeader + "<plist>\n  <array />\n</plist>\n");
}

TEST(PlistWriter, EachEntryIsAKeyFollowedByItsValueElement)
{
    ValueMap map;
    map["n"] = Value(1);
    map["f"] = Value(0.5f);
    map["s"] = Value("a<b");
    map["t"] = Value(false);
    const std::string xml = PlistWriter::toXml(map);
    // The escape is checked in the raw text, since pugixml below turns &lt; back into "<" and
    // would hide its absence.
    EXPECT_NE(xml.find("<string>a&lt;b</string>"), std::string::npos);

    pugi::xml_document document;
    ASSERT_TRUE(document.load_string(xml.c_str()));
    const pugi::xml_node plist = document.document_element();
    EXPECT_STREQ(plist.name(), "plist");
    EXPECT_TRUE(plist.attributes().begin() == plist.attributes().end());
    const pugi::xml_node dict = plist.first_child();
    EXPECT_STREQ(dict.name(), "dict");
    EXPECT_FALSE(dict.next_sibling());

    struct Expected {
        const char* element;
        const char* text;
    };
    const std::vector<std::pair<std::string, Expected>> expected = {
        {"n", {"integer", "1"}}, {"f", {"real", "0.5"}}, {"s", {"string", "a<b"}}, {"t", {"false", ""}}};
    size_t entries = 0;
    // Keys and values alternate as siblings, so each step moves on by two. A missing value would
    // put the walk out of step and trip the check for "key".
    for (pugi::xml_node key = dict.first_child(); key; key = key.next_sibling().next_sibling(), ++entries) {
        ASSERT_STREQ(key.name(), "key");
        const pugi::xml_node value = key.next_sibling();
        bool found = false;
        // Entries are looked up by name, so the test does not depend on the order in which the map
        // is written.
        for (const auto& [name, want] : expected) {
            if (name != key.text().get())
                continue;
            found = true;
            EXPECT_STREQ(value.name(), want.element) << name;
            EXPECT_STREQ(value.text().get(), want.text) << name;
        }
        EXPECT_TRUE(found) << key.text().get();
    }
    EXPECT_EQ(entries, 4u);

    ValueMap readMap = readBack(xml, DictMaker::ResultKind::DICTIONARY).resultMap;
    // Reals come back as doubles, whatever they were before. The float is put back into the map so
    // that the whole trees can then be compared.
    EXPECT_EQ(readMap.at("f"), Value(0.5));
    readMap["f"] = Value(0.5f);
    EXPECT_EQ(Value(readMap), Value(map));
    // Sizes are compared as well, so that an extra key is noticed without relying on how == treats
    // it.
    EXPECT_EQ(readMap.size(), map.size());
}

TEST(PlistWriter, EveryIntegerKindIsWrittenAndReadBackWithItsValue)
{
    const ValueVector items = {Value(-7), Value(4000000000u), Value(int64_t(-5000000000000LL)),
        Value(std::numeric_limits<int64_t>::min()), Value(std::numeric_limits<uint64_t>::max()),
        Value(uint64_t(12))};
    const std::string xml = PlistWriter::toXml(items);
    EXPECT_NE(xml.find("<integer>18446744073709551615</integer>"), std::string::npos);
    const ValueVector read = readBack(xml, DictMaker::ResultKind::ARRAY).resultVector;
    ASSERT_EQ(read.size(), items.size());
    // Compared as text because the kind may change on the way: 4000000000u comes back as an int64
    // and the uint64 12 as an int, while the uint64 maximum stays a uint64. The three checks below
    // pin those kinds down.
    for (size_t i = 0; i < items.size(); ++i)
        EXPECT_EQ(read[i].asString(), items[i].asString()) << i;
    EXPECT_EQ(read[1], Value(int64_t(4000000000LL)));
    EXPECT_EQ(read[4], items[4]);
    EXPECT_EQ(read[5], Value(12));
}

TEST(PlistWriter, ValuesWithoutAPlistFormAreLeftOutWithTheirKeys)
{
    ValueMap map;
    map["none"] = Value();
    Value intKeyed;
    // The value has to be given this type first, so that asIntKeyMap() has a map to return.
    intKeyed.reset(Value::Type::INT_KEY_MAP);
    intKeyed.asIntKeyMap()[3] = Value(1);
    map["intKeyed"] = intKeyed;
    // In an array the value without a form just disappears and the rest close up: two items are
    // written as one.
    map["kept"] = Value(ValueVector{Value(), Value("x")});
    const std::string xml = PlistWriter::toXml(map);
    // The key must go too, since a key left alone would pair with the element after it.
    EXPECT_EQ(xml.find("none"), std::string::npos);
    EXPECT_EQ(xml.find("intKeyed"), std::string::npos);
    const ValueMap read = readBack(xml, DictMaker::ResultKind::DICTIONARY).resultMap;
    EXPECT_EQ(read.size(), 1u);
    EXPECT_EQ(read.at("kept"), Value(ValueVector{Value("x")}));
}

TEST(PlistWriter, NestedTreesReadBackEqual)
{
    ValueMap inner;
    inner["d"] = Value(0.1);
    // Blanks at both ends, markup characters, both kinds of quotes and a three-byte character must
    // all come through unchanged.
    inner["text"] = Value(" spaced & <escaped> \"quoted\" 'single' \xE2\x82\xAC ");
    ValueMap root;
    root["list"] = Value(ValueVector{Value(inner), Value(ValueVector{}), Value(ValueMap{}), Value(true)});
    root["inner"] = Value(inner);
    root[""] = Value("empty key");
    const std::string xml = PlistWriter::toXml(root);
    // Seventeen significant digits are enough to bring any double back bit for bit; a plain "0.1"
    // is not what the writer produces.
    EXPECT_NE(xml.find("<real>0.10000000000000001</real>"), std::string::npos);
    const ValueMap read = readBack(xml, DictMaker::ResultKind::DICTIONARY).resultMap;
    // Equality is asked in both directions, so that neither side can hold more than the other
    // unnoticed.
    EXPECT_EQ(Value(read), Value(root));
    EXPECT_EQ(Value(root), Value(read));
}

TEST(PlistWriter, FilesWrittenByTheFileServiceLoadBackIntoEqualValues)
{
    ax::test::TempDirectory folder;
    ax::FileUtils* files = ax::FileUtils::getInstance();
    ValueMap frame;
    frame["frame"] = Value("{{2,2},{64,64}}");
    frame["rotated"] = Value(true);
    ValueMap frames;
    frames["hero.png"] = Value(frame);
    ValueMap root;
    root["frames"] = Value(frames);
    root["format"] = Value(3);
    root["scale"] = Value(0.25);

    ASSERT_TRUE(files->writeValueMapToFile(root, folder / "sheet.plist"));
    EXPECT_EQ(Value(files->getValueMapFromFile(folder / "sheet.plist")), Value(root));
    EXPECT_EQ(files->getValueMapFromFile(folder / "sheet.plist").size(), root.size());

    // Reuses the dictionary inside a list, which takes mixed nesting through the file functions as
    // well.
    const ValueVector list = {Value("a"), Value(ValueVector{Value(1)}), Value(root)};
    ASSERT_TRUE(files->writeValueVectorToFile(list, folder / "list.plist"));
    EXPECT_EQ(Value(files->getValueVectorFromFile(folder / "list.plist")), Value(list));
}

}

TEST(PlistWriter, DocumentsTheReaderWouldRefuseAreNotWritten)
{
    ax::test::TempDirectory dir;
    ax::FileUtils* files = ax::FileUtils::getInstance();
    // Wraps the map once per pass, starting from an empty one: nested(1) is {} and nested(3) is
    // {k: {k: {}}}.
    const auto nested = [](int levels) {
        ValueMap map;
        for (int level = 1; level < levels; ++level)
            map = ValueMap{{"k", Value(std::move(map))}};
        return map;
    };
    // With the <plist> element, 511 dictionaries reach the reader's 512 levels.
    ASSERT_TRUE(files->writeValueMapToFile(nested(511), dir / "deep.plist"));
    ValueMap read = files->getValueMapFromFile(dir / "deep.plist");
    int levels = 1;
    for (Value inner; read.count("k"); ++levels) {
        // The child is moved out into inner first, because assigning to read destroys the map that
        // held it. Walking in a loop counts the levels without recursion.
        inner = std::move(read.at("k"));
        read = std::move(inner.asValueMap());
    }
    EXPECT_EQ(levels, 511);

    struct Case {
        const char* name;
        ValueMap map;
    };
    // 512 dictionaries and the <plist> element make 513 levels, one past the limit. The strings
    // are given their length of 3, since a plain literal would end at the NUL, a character XML
    // cannot hold.
    const Case cases[] = {
        {"one level too deep", nested(512)},
        {"NUL in a value", ValueMap{{"k", Value(std::string("a\0b", 3))}}},
        {"NUL in a key", ValueMap{{std::string("a\0b", 3), Value(1)}}},
    };
    for (const Case& c : cases) {
        // Old content is put in place each time, to show that a refused write leaves an existing
        // file as it was.
        dir.writeFile("kept.plist", "old");
        ax::test::LogCapture capture;
        EXPECT_FALSE(files->writeValueMapToFile(c.map, dir / "kept.plist")) << c.name;
        EXPECT_EQ(dir.readFile("kept.plist"), "old") << c.name;
        EXPECT_EQ(capture.lines().size(), 1u) << c.name;
    }
    // The array adds one more level around the 512 dictionaries, and the writer answers with an
    // empty string.
    EXPECT_TRUE(PlistWriter::toXml(ValueVector{Value(nested(512))}).empty());
}

namespace {

// The levels of a value: one for a scalar or an empty container, one more than its deepest member.
int levelsOf(const Value& value)
{
    // Starts at 0 so that a scalar or an empty container gives 1. For [[1]] the number counts 1,
    // the inner array 2 and the outer one 3.
    int deepest = 0;
    if (value.getType() == Value::Type::MAP)
        for (const auto& [key, member] : value.asValueMap())
            deepest = std::max(deepest, levelsOf(member));
    else if (value.getType() == Value::Type::VECTOR)
        for (const Value& member : value.asValueVector())
            deepest = std::max(deepest, levelsOf(member));
    return deepest + 1;
}

std::string repeated(std::string_view text, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += text;
    return out;
}

}

// Feeds the reader documents at and far beyond its depth limit, then writes what it kept and reads
// that again. The two trees must be equal, so nothing that survives the first reading may be lost
// in the second.
TEST(PlistWriter, EveryValueTheReaderKeepsCanBeWrittenBack)
{
    struct Case {
        const char* name;
        std::string document;
        DictMaker::ResultKind kind;
        bool warns;
    };
    // Without <plist>, 512 nested elements still fit the reader's own limit, so the value at level
    // 512 reaches DictMaker, which drops it and warns. Inside <plist> that element uses up one
    // level, the reader stops first and no warning appears. The last case, with 511 levels, is the
    // deepest that is kept whole.
    const Case cases[] = {
        {"unclosed dictionaries without <plist>", repeated("<dict>", 200000), DictMaker::ResultKind::DICTIONARY, true},
        {"unclosed keyed dictionaries without <plist>", repeated("<dict><key>k</key>", 200000),
         DictMaker::ResultKind::DICTIONARY, true},
        {"unclosed arrays holding numbers without <plist>", repeated("<array><integer>1</integer>", 600),
         DictMaker::ResultKind::ARRAY, true},
        {"closed arrays of 512 levels without <plist>", repeated("<array>", 512) + repeated("</array>", 512),
         DictMaker::ResultKind::ARRAY, true},
        {"a string at level 512 without <plist>", repeated("<array>", 511) + "<string>s</string>",
         DictMaker::ResultKind::ARRAY, true},
        {"unclosed dictionaries in <plist>", "<plist>" + repeated("<dict>", 200000), DictMaker::ResultKind::DICTIONARY,
         false},
        {"511 closed levels without <plist>", repeated("<array>", 511) + repeated("</array>", 511),
         DictMaker::ResultKind::ARRAY, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ax::test::LogCapture log;
        // The outcome of the parse is not asked for, because several of these documents are never
        // closed.
        DictMaker maker = saxtest::readPlist(c.document, c.kind);
        const bool isMap = c.kind == DictMaker::ResultKind::DICTIONARY;
        const Value read = isMap ? Value(maker.resultMap) : Value(maker.resultVector);
        EXPECT_LE(levelsOf(read), 511);
        // Compared with warns in both directions: a warning that is missing and one that is not
        // called for both fail.
        EXPECT_EQ(log.contains("[DictMaker] Values nested deeper than 511 levels are dropped"), c.warns);
        const std::string xml = isMap ? PlistWriter::toXml(maker.resultMap) : PlistWriter::toXml(maker.resultVector);
        // An empty text would mean that the reader kept something the writer refuses.
        ASSERT_FALSE(xml.empty());
        DictMaker back = saxtest::readPlist(xml, c.kind);
        EXPECT_EQ(isMap ? Value(back.resultMap) : Value(back.resultVector), read);
    }
}
