/*
 * Tests the bitmap font parser by describing a font once and writing it in two forms, as text
 * lines and as binary blocks. Both forms go through parse, which writes a file into a temporary
 * directory and loads it, and expectTables compares the resulting glyphs, kernings, line height
 * and atlas name with the description. The two writers must stay in step, since the tests expect
 * the same tables from both. Later tests damage or extend the written data to pin down what is
 * skipped, what stops the parse and what gives null.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "support/TempDirectory.h"
#include "ui/fonts/BMFontConfiguration.h"

namespace ax {
namespace {

// Ids take 32 bits because characters such as 0x1F600 do not fit in 16. Offsets and advance are
// signed. The page comes last with a default, so most glyphs can leave it out.
struct Glyph {
    uint32_t id;
    uint16_t x, y, width, height;
    int16_t xOffset, yOffset, xAdvance;
    uint8_t page = 0;
};

// The order of the pair matters: 65 before 86 and 86 before 65 are two entries with amounts of
// their own.
struct Kerning {
    uint32_t first, second;
    int16_t amount;
};

struct FontDescription {
    int32_t size = 32;
    int32_t lineHeight = 40;
    std::vector<std::string> pages = {"page0.png"};
    std::vector<Glyph> glyphs;
    std::vector<Kerning> kernings;
    // Goes into the binary header; the text form has no place for it.
    uint8_t version = 3;
};

FontDescription sampleFont()
{
    FontDescription font;
    // The glyphs cover the awkward values: negative offsets on either axis, a space with no area
    // but an advance, and an id above 16 bits.
    font.glyphs = {{65, 1, 2, 10, 12, -1, 3, 11}, {86, 12, 2, 9, 12, 0, -2, 10}, {32, 0, 0, 0, 0, 0, 0, 5},
        {0x1F600, 30, 40, 16, 16, 2, 1, 18}};
    font.kernings = {{65, 86, -2}, {86, 65, -3}, {65, 0x1F600, 4}};
    return font;
}

// Every line ends in a line feed, the last one too, because the parser does not read a line
// without one.
std::string writeText(const FontDescription& font)
{
    std::string text = "info face=\"Sample\" size=" + std::to_string(font.size) + " bold=0 italic=0 padding=0,0,0,0\n";
    text += "common lineHeight=" + std::to_string(font.lineHeight) + " base=30 scaleW=256 scaleH=256 pages="
        + std::to_string(font.pages.size()) + "\n";
    for (size_t i = 0; i < font.pages.size(); ++i)
        text += "page id=" + std::to_string(i) + " file=\"" + font.pages[i] + "\"\n";
    text += "chars count=" + std::to_string(font.glyphs.size()) + "\n";
    for (const Glyph& g : font.glyphs)
        text += "char id=" + std::to_string(g.id) + " x=" + std::to_string(g.x) + " y=" + std::to_string(g.y)
            + " width=" + std::to_string(g.width) + " height=" + std::to_string(g.height) + " xoffset="
            + std::to_string(g.xOffset) + " yoffset=" + std::to_string(g.yOffset) + " xadvance="
            + std::to_string(g.xAdvance) + " page=" + std::to_string(g.page) + " chnl=15\n";
    text += "kernings count=" + std::to_string(font.kernings.size()) + "\n";
    for (const Kerning& k : font.kernings)
        text += "kerning first=" + std::to_string(k.first) + " second=" + std::to_string(k.second)
            + " amount=" + std::to_string(k.amount) + "\n";
    return text;
}

// Low byte first, and anything above 16 bits is dropped: 0x1234 becomes 34 12.
void put16(std::string& out, uint32_t v)
{
    out += char(v & 0xFF);
    out += char((v >> 8) & 0xFF);
}

void put32(std::string& out, uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// A block is one type byte, four bytes of size and the data. The size counts the data alone,
// without these five bytes.
void putBlock(std::string& out, uint8_t type, const std::string& data)
{
    out += char(type);
    put32(out, uint32_t(data.size()));
    out += data;
}

std::string writeBinary(const FontDescription& font)
{
    std::string out = "BMF";
    out += char(font.version);
    std::string info;
    // Only the low 16 bits are stored, so a negative size does not survive: -32 becomes 0xFFE0.
    put16(info, uint32_t(font.size));
    // Twelve zero bytes fill the fields the tests do not use, so that the name starts at byte 14
    // of the block.
    info += std::string(12, '\0') + "Sample" + std::string(1, '\0');
    putBlock(out, 1, info);
    std::string common;
    put16(common, uint32_t(font.lineHeight));
    // Pads the block to 2 + 13 = 15 bytes.
    common += std::string(13, '\0');
    putBlock(out, 2, common);
    std::string pages;
    for (const std::string& page : font.pages)
        pages += page + std::string(1, '\0');
    putBlock(out, 3, pages);
    std::string chars;
    // A record takes 4 bytes for the id, 7 * 2 for the measures and 2 for page and channel, 20 in
    // all. A different length would shift every glyph after it.
    for (const Glyph& g : font.glyphs) {
        put32(chars, g.id);
        for (uint32_t v : {uint32_t(g.x), uint32_t(g.y), uint32_t(g.width), uint32_t(g.height),
                 uint32_t(uint16_t(g.xOffset)), uint32_t(uint16_t(g.yOffset)), uint32_t(uint16_t(g.xAdvance))})
            put16(chars, v);
        chars += char(g.page);
        chars += char(15);
    }
    putBlock(out, 4, chars);
    std::string kernings;
    // Two ids of 4 bytes and an amount of 2 make a record of 10 bytes, the number the test of cut
    // blocks counts with.
    for (const Kerning& k : font.kernings) {
        put32(kernings, k.first);
        put32(kernings, k.second);
        put16(kernings, uint32_t(uint16_t(k.amount)));
    }
    putBlock(out, 5, kernings);
    return out;
}

class BMFontConfigurationTest : public ::testing::Test {
protected:
    // The cache is static and would carry configurations over into the next test.
    void TearDown() override { BMFontConfiguration::purgeCache(); }

    // Loads with create and not loadCached, so a test may write the same name again with other
    // contents and get a new parse.
    BMFontConfiguration* parse(const std::string& name, const std::string& contents)
    {
        dir.writeFile(name, contents);
        return BMFontConfiguration::create(dir / name);
    }

    void expectTables(const BMFontConfiguration& config, const FontDescription& font)
    {
        // Glyphs on other pages are expected to be missing, so they are taken out before the sizes
        // are compared.
        std::vector<Glyph> kept;
        for (const Glyph& g : font.glyphs)
            if (g.page == 0)
                kept.push_back(g);
        // Equal sizes rule out extra glyphs. The check also stops the test early, before at()
        // throws for an id that is missing.
        ASSERT_EQ(config.getFontDefDictionary().size(), kept.size());
        ASSERT_EQ(config.getCharacterSet()->size(), kept.size());
        for (const Glyph& g : kept) {
            SCOPED_TRACE(g.id);
            const BMGlyphDef& def = config.getFontDefDictionary().at(g.id);
            EXPECT_EQ(def.charID, g.id);
            EXPECT_EQ(def.rect.origin.x, g.x);
            EXPECT_EQ(def.rect.origin.y, g.y);
            EXPECT_EQ(def.rect.size.width, g.width);
            EXPECT_EQ(def.rect.size.height, g.height);
            EXPECT_EQ(def.xOffset, g.xOffset);
            EXPECT_EQ(def.yOffset, g.yOffset);
            EXPECT_EQ(def.xAdvance, g.xAdvance);
            EXPECT_TRUE(config.getCharacterSet()->count(g.id));
        }
        // Kernings are compared in full; they are not filtered by page.
        ASSERT_EQ(config.getKerningDictionary().size(), font.kernings.size());
        for (const Kerning& k : font.kernings)
            EXPECT_EQ(config.getKerningDictionary().at(BMFontConfiguration::kerningKey(k.first, k.second)), k.amount);
        EXPECT_EQ(config.getCommonHeight(), font.lineHeight);
        EXPECT_EQ(config.getAtlasName(), dir / font.pages[0]);
    }

    test::TempDirectory dir;
};

TEST_F(BMFontConfigurationTest, TextAndBinaryFormsGiveTheSameTables)
{
    FontDescription font = sampleFont();
    // Versions 2 and 3 of the binary form must give the same result.
    for (uint8_t version : {uint8_t(3), uint8_t(2)}) {
        font.version = version;
        BMFontConfiguration* text = parse("sample.fnt", writeText(font));
        BMFontConfiguration* binary = parse("sample-bin.fnt", writeBinary(font));
        ASSERT_TRUE(text && binary);
        expectTables(*text, font);
        expectTables(*binary, font);
        EXPECT_EQ(text->getFontSize(), 32);
        EXPECT_EQ(binary->getFontSize(), 32);
    }
}

TEST_F(BMFontConfigurationTest, FontSizeMinus32IsUnsignedOnlyInTheBinaryForm)
{
    FontDescription font = sampleFont();
    font.size = -32;
    BMFontConfiguration* text = parse("neg.fnt", writeText(font));
    BMFontConfiguration* binary = parse("neg-bin.fnt", writeBinary(font));
    ASSERT_TRUE(text && binary);
    EXPECT_EQ(text->getFontSize(), -32);
    // The 16 stored bits are read without a sign: 65536 - 32 = 65504.
    EXPECT_EQ(binary->getFontSize(), 65504);
}

TEST_F(BMFontConfigurationTest, FinalLineWithoutLineFeedIsNotRead)
{
    FontDescription font = sampleFont();
    // Without kernings the text ends with their count line, whose line feed keeps the added line
    // separate.
    font.kernings.clear();
    std::string text = writeText(font);
    // Complete except for its line feed, so nothing else can be the reason that glyph 90 is
    // missing.
    text += "char id=90 x=1 y=1 width=2 height=2 xoffset=0 yoffset=0 xadvance=3 page=0 chnl=15";
    BMFontConfiguration* config = parse("tail.fnt", text);
    ASSERT_TRUE(config);
    expectTables(*config, font);
    EXPECT_FALSE(config->getFontDefDictionary().count(90));

    // The sole line is not read, yet a configuration is still made. Its size stays 0 and does not
    // become 12.
    BMFontConfiguration* noFeed = parse("nofeed.fnt", "info face=\"x\" size=12");
    ASSERT_TRUE(noFeed);
    EXPECT_TRUE(noFeed->getFontDefDictionary().empty());
    EXPECT_EQ(noFeed->getFontSize(), 0);
}

TEST_F(BMFontConfigurationTest, OverlongLinesAndPageNamesAreSkipped)
{
    test::LogCapture log;
    FontDescription font = sampleFont();
    std::string text = writeText(font);
    // A char line of 512 bytes is dropped whole; the lines around it still count.
    std::string longLine = "char id=77 x=1 y=1 width=2 height=2 xoffset=0 yoffset=0 xadvance=3 ";
    // Padded with spaces to one byte over the limit of 511.
    longLine.resize(512, ' ');
    // Placed before the first glyph, so a parser that lost its place after the long line would
    // miss glyph 65.
    text.insert(text.find("char id=65"), longLine + "\n");
    // The name has 256 + 4 = 260 bytes, but the whole line has 277 and passes the line limit, so
    // the check of the name itself is reached. The page name read earlier must stay.
    text += "page id=0 file=\"" + std::string(256, 'p') + ".png\"\n";
    // Has an id and an x but no other values. Were it kept, the table would hold one glyph too
    // many.
    text += "char id=66 x=1\n";
    BMFontConfiguration* config = parse("long.fnt", text);
    ASSERT_TRUE(config);
    expectTables(*config, font);
    EXPECT_TRUE(log.contains("longer than 511 bytes"));
    EXPECT_TRUE(log.contains("page file name longer than 255 bytes"));
    EXPECT_TRUE(log.contains("incomplete char line"));
}

TEST_F(BMFontConfigurationTest, PageNamesLeavingTheFontsFolderAreRefused)
{
    // A path may climb out after first going down, with a backslash, from the root or through a
    // drive letter. Two dots at the start of a plain file name are not a step upwards, so that one
    // is kept.
    struct Case {
        const char* page;
        bool kept;
    } cases[] = {
        {"../../x.png", false}, {"sub/../../x.png", false}, {"..\\x.png", false}, {"/etc/x.png", false},
        {"C:x.png", false},     {"sub/page.png", true},     {"..page.png", true},
    };
    for (const Case& c : cases)
        for (bool binary : {false, true}) {
            SCOPED_TRACE(std::string(c.page) + (binary ? " binary" : " text"));
            test::LogCapture log;
            FontDescription font = sampleFont();
            font.pages = {c.page};
            BMFontConfiguration* config = parse(binary ? "escape-b.fnt" : "escape-t.fnt",
                                                binary ? writeBinary(font) : writeText(font));
            ASSERT_TRUE(config);
            // A refused page leaves the atlas name empty but does not fail the parse.
            EXPECT_EQ(config->getAtlasName(), c.kept ? dir / c.page : std::string());
            EXPECT_EQ(log.contains("is outside the font's folder"), !c.kept);
            BMFontConfiguration::purgeCache();
        }
}

TEST_F(BMFontConfigurationTest, BinaryBlocksRunningPastTheEndStopTheParse)
{
    test::LogCapture log;
    const FontDescription font = sampleFont();
    const std::string whole = writeBinary(font);
    // The kerning block is the last one: 5 bytes of header and 10 per pair, 35 for the three pairs
    // here. Taking that from the end gives the offset of its type byte.
    const size_t kerningBlock = whole.size() - (5 + 10 * font.kernings.size());
    // A block that is cut anywhere is lost as a whole, while the blocks before it count. The size
    // of 0xFFFFFFFF would wrap if added to an offset in 32 bits. The last case adds a glyph block
    // of 7 bytes, too short for a record of 20, which changes nothing. Literals with zero bytes
    // need an explicit length, or the string would end at the first zero.
    struct Case {
        const char* name;
        std::string data;
        size_t glyphs;
        size_t kernings;
    } cases[] = {
        {"kerning block cut", whole.substr(0, whole.size() - 1), font.glyphs.size(), 0},
        {"header of a block cut", whole.substr(0, kerningBlock + 3), font.glyphs.size(), 0},
        {"size near 2^32", whole.substr(0, kerningBlock) + std::string("\x05\xFF\xFF\xFF\xFF", 5), font.glyphs.size(), 0},
        {"header only", "BMF", 0, 0},
        {"record remainder ignored", whole + std::string("\x04\x07\0\0\0abcdefg", 12), font.glyphs.size(), font.kernings.size()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BMFontConfiguration* config = parse("cut.fnt", c.data);
        ASSERT_TRUE(config);
        EXPECT_EQ(config->getFontDefDictionary().size(), c.glyphs);
        EXPECT_EQ(config->getKerningDictionary().size(), c.kernings);
    }
    EXPECT_TRUE(log.contains("runs past the end"));
}

TEST_F(BMFontConfigurationTest, OnlyPageZeroGlyphsAreKeptWithAWarning)
{
    FontDescription font = sampleFont();
    font.pages = {"first.png", "second.png"};
    // The last value puts this glyph on page 1, so it must be missing while the page 0 glyphs
    // stay.
    font.glyphs.push_back({67, 0, 0, 8, 8, 0, 0, 9, 1});
    for (bool binary : {false, true}) {
        SCOPED_TRACE(binary);
        test::LogCapture log;
        BMFontConfiguration* config = parse("pages.fnt", binary ? writeBinary(font) : writeText(font));
        ASSERT_TRUE(config);
        expectTables(*config, font);
        EXPECT_FALSE(config->getFontDefDictionary().count(67));
        EXPECT_TRUE(log.contains("more than one page"));
    }
}

TEST_F(BMFontConfigurationTest, UnreadableFilesGiveNull)
{
    test::LogCapture log;
    EXPECT_EQ(BMFontConfiguration::create(dir / "missing.fnt"), nullptr);
    EXPECT_EQ(parse("empty.fnt", ""), nullptr);
    // A missing and an empty file give null without a message; the broken file below is reported.
    EXPECT_TRUE(log.empty());
    // The length is given because the text starts with a zero byte and would otherwise be an empty
    // string.
    EXPECT_EQ(parse("zero.fnt", std::string("\0info", 5)), nullptr);
    EXPECT_TRUE(log.contains("engine: Error parsing FNTfile " + dir / "zero.fnt"));
}

TEST_F(BMFontConfigurationTest, CacheSharesConfigurationsAndRetriesFailures)
{
    const std::string path = dir / "cached.fnt";
    // The failure must not be remembered: the same path loads once the file has been written.
    EXPECT_EQ(BMFontConfiguration::loadCached(path), nullptr);
    dir.writeFile("cached.fnt", writeText(sampleFont()));
    BMFontConfiguration* first = BMFontConfiguration::loadCached(path);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(BMFontConfiguration::loadCached(path), first);

    // Keeps the configuration alive through the purge. It also keeps its address in use, so the
    // comparison with the newly loaded one cannot match by chance.
    first->retain();
    BMFontConfiguration::purgeCache();
    EXPECT_EQ(first->getFontDefDictionary().size(), sampleFont().glyphs.size());
    BMFontConfiguration* again = BMFontConfiguration::loadCached(path);
    EXPECT_NE(again, nullptr);
    EXPECT_NE(again, first);
    first->release();
}

}
}
