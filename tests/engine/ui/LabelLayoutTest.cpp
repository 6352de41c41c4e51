/*
 * Checks where a label puts the letters of a bitmap font text, how it breaks and aligns lines, and
 * how the overflow modes change its size and scale. A probe subclass exposes the results the label
 * stores, and the fixture loads a generated font into it before a test starts. Tests set the
 * limits first, then pass text through laidOut, which stores the string, forces the layout and
 * returns the probe for the checks. The expected numbers follow from the font's metrics: 10 per
 * letter, 5 per space and 10 per line.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LabelFixture.h"
#include "base/StringUtils.h"
#include "support/RecordingDevice.h"
#include "ui/Label.h"

namespace ax {
namespace {

// Reads the layout results a label keeps for its drawing.
class LayoutProbe : public Label {
public:
    LayoutProbe() : Label(TextHAlignment::LEFT, TextVAlignment::TOP) {}

    // These accessors return references into the label itself, so their contents change with the
    // next layout and are only meaningful after layOut.
    const std::vector<LetterInfo>& letters() const { return lettersInfo; }
    const std::vector<float>& lineWidths() const { return linesWidth; }
    const std::vector<float>& lineOffsets() const { return linesOffsetX; }
    float offsetY() const { return letterOffsetY; }
    float scale() const { return bmFontScale; }
    int32_t laidOutLength() const { return lengthOfString; }
    // Asking for the content size makes the label carry out its pending layout; the returned size
    // is not needed here.
    void layOut() { getContentSize(); }
};

class LabelLayoutTest : public test::LabelTestBase {
protected:
    void SetUp() override
    {
        // The override takes a pointer, so the object behind it has to stay alive for as long as
        // the override is in use.
        Image::setCapabilityOverride(&capabilities);
        Director::getInstance();
        fontPath = test::writeBitmapFont(dir, "grid.fnt", test::gridFontDescription(), 64, 32);
        label = new LayoutProbe();
        // A size of 0 keeps the font at its native size, which is why the tests can count 10 units
        // per letter.
        ASSERT_TRUE(label->setBMFontFilePath(fontPath, 0.0f));
    }

    void TearDown() override
    {
        // The probe was made with new and never autoreleased, so the fixture owns this one
        // reference. It is given up before the base fixture tears down its own state.
        label->release();
        LabelTestBase::TearDown();
    }

    // Returns the same label on every call, so a reference kept from an earlier call shows the
    // newest text. The cast is needed because char8_t and char are distinct types, while setString
    // takes a std::string.
    LayoutProbe& laidOut(std::u8string_view text)
    {
        label->setString(std::string(reinterpret_cast<const char*>(text.data()), text.size()));
        label->layOut();
        return *label;
    }

    // As a fixture member it is built before SetUp and destroyed after TearDown, so the label's
    // whole life falls inside this scope.
    test::RecordingDeviceScope device;
    std::string fontPath;
    LayoutProbe* label = nullptr;
};

TEST_F(LabelLayoutTest, WrapsAtTheMaximumLineWidth)
{
    struct Case {
        const char8_t* text;
        std::vector<float> lineWidths;
        // Index into letters(), which has an entry for every code point, including spaces and line
        // feeds: in "aaaaa\naa" the feed is entry 5 and the last line starts at 6.
        int32_t firstLetterOfLastLine;
        const char* why;
    };
    const Case cases[] = {
        {u8"aaaaaaa bbbbb", {70, 50}, 8, "a word that does not fit at the end of a line moves whole"},
        {u8"aaaaaaaaaaaaaa", {100, 40}, 10, "a word wider than the line is split where it reaches the width"},
        {u8"aaaaaaa   bbbbb", {70, 50}, 10, "the spaces before a wrap do not count in the line width"},
        {u8"aaaaaaa a\u00a0bb", {70, 35}, 8, "a non-breaking space keeps its neighbours in one word"},
        {u8"aaaaaaa a bb", {85, 20}, 10, "a plain space lets the word before it stay"},
        {u8"aaaaa\naa", {50, 20}, 6, "a line feed always breaks"},
    };
    // With a limit of 100, "aaaaaaa bbbbb" would need 70 + 5 + 50 = 125 and wraps, while "aaaaaaa
    // a" needs 85 and stays on one line.
    label->setMaxLineWidth(100);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const LayoutProbe& probe = laidOut(c.text);
        EXPECT_EQ(probe.getStringNumLines(), int32_t(c.lineWidths.size()));
        EXPECT_EQ(probe.lineWidths(), c.lineWidths);
        // Every case yields two lines, so the last one has index 1 and starts one line height, 10,
        // below the first.
        const LetterInfo& first = probe.letters()[size_t(c.firstLetterOfLastLine)];
        EXPECT_EQ(first.positionX, 0.0f);
        EXPECT_EQ(first.positionY, -10.0f);
        EXPECT_EQ(first.lineIndex, 1);
    }
}

TEST_F(LabelLayoutTest, WithoutAMaximumWidthOnlyLineFeedsBreak)
{
    const LayoutProbe& probe = laidOut(u8"aaaaaaaaaa aaaaaaaaaa aaaaaaaaaa");
    EXPECT_EQ(probe.getStringNumLines(), 1);
    // Thirty letters of 10 plus two spaces of 5 give 310.
    EXPECT_EQ(probe.getContentSize(), Size(310, 10));
}

TEST_F(LabelLayoutTest, PlacesLettersByAdvanceKerningAndSpacing)
{
    label->setLineSpacing(3);
    label->setAdditionalKerning(2);
    const LayoutProbe& probe = laidOut(u8"ab\nc");
    ASSERT_GE(probe.letters().size(), 4u);
    // The first letter advances by 10 plus the additional kerning of 2. The kerning also follows
    // the last letter, so the line is 24 wide.
    EXPECT_EQ(probe.letters()[1].positionX, 12.0f);
    // One line height plus the line spacing lower.
    EXPECT_EQ(probe.letters()[3].positionY, -13.0f);
    // The line feed keeps its own entry but is not drawable, which puts "c" at index 3.
    EXPECT_FALSE(probe.letters()[2].valid);
    EXPECT_EQ(probe.getContentSize(), Size(24, 23));
}

TEST_F(LabelLayoutTest, BackspaceGivesTheNextLetterNoAdvance)
{
    const LayoutProbe& probe = laidOut(u8"a\bbc");
    EXPECT_FALSE(probe.letters()[1].valid);
    // The "b" after the backspace sits at 10 but does not move the pen, so "c" lands on the same
    // spot and the line ends at 20.
    EXPECT_EQ(probe.letters()[2].positionX, 10.0f);
    EXPECT_EQ(probe.letters()[3].positionX, 10.0f);
    EXPECT_EQ(probe.lineWidths(), std::vector<float>{20});
}

TEST_F(LabelLayoutTest, SpacesTakeRoomButAreNotDrawn)
{
    const LayoutProbe& probe = laidOut(u8"a b\u00a0c");
    EXPECT_EQ(probe.letters()[2].positionX, 15.0f);
    EXPECT_EQ(probe.letters()[4].positionX, 30.0f);
    EXPECT_FALSE(probe.letters()[1].valid);
    // The font has no glyph of its own for U+00A0, so it is only spaced like a space.
    EXPECT_FALSE(probe.letters()[3].valid);
    EXPECT_TRUE(probe.letters()[4].valid);
}

TEST_F(LabelLayoutTest, MissingGlyphsTakeNoSpaceAndAreLogged)
{
    const LayoutProbe& probe = laidOut(u8"a\u263ab");
    // The unknown character still holds entry 1, so "b" is entry 2 and follows "a" directly at 10.
    EXPECT_EQ(probe.letters()[2].positionX, 10.0f);
    EXPECT_TRUE(log.contains("LabelTextFormatter error: can't find letter definition in font file for letter: 0x263a"));
}

TEST_F(LabelLayoutTest, AlignsLinesInTheBox)
{
    struct Case {
        TextHAlignment h;
        TextVAlignment v;
        std::vector<float> lineOffsets;
        float offsetY;
    };
    const Case cases[] = {
        {TextHAlignment::LEFT, TextVAlignment::TOP, {0, 0}, 50},
        {TextHAlignment::CENTER, TextVAlignment::CENTER, {40, 30}, 35},
        {TextHAlignment::RIGHT, TextVAlignment::BOTTOM, {80, 60}, 20},
    };
    // The lines are 20 and 40 wide, so centring gives (100 - 20) / 2 = 40 and (100 - 40) / 2 = 30.
    // The vertical offset is the height of the text's top edge above the bottom of the box: for 20
    // of text in 50, centring gives (50 + 20) / 2 = 35.
    label->setDimensions(100, 50);
    for (const Case& c : cases) {
        label->setAlignment(c.h, c.v);
        const LayoutProbe& probe = laidOut(u8"aa\naaaa");
        EXPECT_EQ(probe.lineOffsets(), c.lineOffsets) << int(c.h);
        EXPECT_EQ(probe.offsetY(), c.offsetY) << int(c.v);
    }
}

TEST_F(LabelLayoutTest, CentredWrappedLinesIgnoreTrailingSpaces)
{
    label->setMaxLineWidth(100);
    label->setAlignment(TextHAlignment::CENTER, TextVAlignment::TOP);
    const LayoutProbe& probe = laidOut(u8"aaaaaaa   bbbbb");
    EXPECT_EQ(probe.getContentSize().width, 70.0f);
    EXPECT_EQ(probe.lineOffsets(), (std::vector<float>{0, 10}));
}

TEST_F(LabelLayoutTest, ShrinkFindsTheLargestWholeSizeThatFits)
{
    struct Case {
        const char8_t* text;
        Size box;
        float expectedSize;
        const char* why;
    };
    const Case cases[] = {
        {u8"ab", Size(1000, 23.5f), 23, "the height fits 23 but not 24"},
        {u8"aaaaaaaaaa", Size(100, 1000), 10, "a word may not be split by the width"},
        {u8"ab", Size(1000, 0.5f), 1, "nothing fits: size 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Loading the font at 40 again gives each case the same starting size, whatever the case
        // before it shrank to.
        ASSERT_TRUE(label->setBMFontFilePath(fontPath, 40));
        label->setOverflow(LabelOverflow::SHRINK);
        label->setDimensions(c.box.width, c.box.height);
        laidOut(c.text);
        EXPECT_EQ(label->getBMFontSize(), c.expectedSize);
        // The font's native size is 10, so the scale is the chosen size divided by 10, for example
        // 2.3 for size 23.
        EXPECT_FLOAT_EQ(label->scale(), c.expectedSize / 10.0f);
        // Lifts the mode and the box so that the next case does not load its font under the old
        // limits.
        label->setOverflow(LabelOverflow::NONE);
        label->setDimensions(0, 0);
    }
}

TEST_F(LabelLayoutTest, ResizeHeightLetsTheHeightFollowTheText)
{
    label->setDimensions(100, 15);
    label->setOverflow(LabelOverflow::RESIZE_HEIGHT);
    const LayoutProbe& probe = laidOut(u8"aaaaaaa bbbbb aaaaaaa");
    // The fixed height of 15 is dropped to 0, meaning no limit. The text wraps into three lines,
    // because either neighbouring pair of words needs 125, so the content is 30 high.
    EXPECT_EQ(probe.getDimensions(), Size(100, 0));
    EXPECT_TRUE(probe.isWrapEnabled());
    EXPECT_EQ(probe.getContentSize(), Size(100, 30));
}

TEST_F(LabelLayoutTest, MaxLineWidthIsIgnoredOnceDimensionsAreSet)
{
    label->setDimensions(60, 0);
    label->setMaxLineWidth(200);
    EXPECT_EQ(label->getMaxLineWidth(), 60.0f);
    // "aaaa aaaa" is 85 wide: it would fit in 200 but has to wrap at 60.
    EXPECT_EQ(laidOut(u8"aaaa aaaa").getStringNumLines(), 2);
}

TEST_F(LabelLayoutTest, EmptyTextHasNoSize)
{
    // Lays out real text first, so that the empty string has earlier results to clear.
    laidOut(u8"abc");
    const LayoutProbe& probe = laidOut(u8"");
    EXPECT_EQ(probe.getContentSize(), Size(0, 0));
    EXPECT_EQ(probe.laidOutLength(), 0);
}

TEST_F(LabelLayoutTest, MalformedUtf8IsStoredAndLaidOutWithReplacementCharacters)
{
    struct Case {
        std::string input;
        std::string stored;
    };
    const std::string replacement = "\xEF\xBF\xBD";
    const std::vector<Case> cases = {
        {"a\xFF" "b", "a" + replacement + "b"},
        {"ab\xE2\x82", "ab" + replacement},
        {"a\xED\xA0\x80", "a" + replacement + replacement + replacement},
        {"\xC0\xAF", replacement + replacement},
    };
    for (const Case& c : cases) {
        label->setString(c.input);
        EXPECT_EQ(label->getString(), c.stored);
        std::u32string decoded;
        ASSERT_TRUE(StringUtils::UTF8ToUTF32(c.stored, decoded));
        // Lengths count code points of the repaired string, not bytes, and the layout must agree
        // with the stored text.
        EXPECT_EQ(label->getStringLength(), int32_t(decoded.size()));
        label->layOut();
        EXPECT_EQ(label->laidOutLength(), int32_t(decoded.size()));
    }
}

// Font files are outside input: glyph rectangles that are not numbers, or negative, must lay out.
TEST_F(LabelLayoutTest, BrokenGlyphRectanglesDoNotBreakTheLayout)
{
    const std::string broken = test::writeBitmapFont(dir, "broken.fnt",
        "info face=\"Broken\" size=0\n"
        "common lineHeight=10 base=8 scaleW=64 scaleH=32 pages=1\n"
        "page id=0 file=\"broken.png\"\n"
        "char id=97 x=nan y=0 width=nan height=inf xoffset=0 yoffset=0 xadvance=10 page=0 chnl=15\n"
        "char id=98 x=0 y=-inf width=-8 height=-10 xoffset=-3 yoffset=-4 xadvance=-10 page=0 chnl=15\n"
        "char id=99 x=0 y=0 width=inf height=nan xoffset=0 yoffset=0 xadvance=2147483647 page=0 chnl=15\n",
        64, 32);
    ASSERT_TRUE(label->setBMFontFilePath(broken, 0.0f));
    for (TextHAlignment h : {TextHAlignment::LEFT, TextHAlignment::CENTER}) {
        label->setAlignment(h, TextVAlignment::CENTER);
        label->setMaxLineWidth(30);
        for (LabelOverflow mode : {LabelOverflow::NONE, LabelOverflow::CLAMP, LabelOverflow::SHRINK}) {
            label->setOverflow(mode);
            label->setDimensions(40, 20);
            laidOut(u8"abc abc\ncba");
            // Three groups of three letters, one space and one line feed make 11: no entry may be
            // lost, however odd the metrics are.
            EXPECT_EQ(label->laidOutLength(), 11);
            // Emptying the text makes the next laidOut call a real change of string, and lets the
            // next mode be set while there is nothing to lay out.
            label->setString("");
        }
    }
}

}
}
