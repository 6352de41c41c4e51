/*
 * Renders short texts into plain RGBA buffers and judges size, colour, placement, wrapping,
 * shrinking, font choice and glyph caching by reading the alpha channel back. The free helpers
 * carry most tests: one builds a font definition, one renders it, one measures text, and others
 * find the rectangle the ink covers. Expected sizes mostly come from measuring rather than from
 * fixed pixel counts, so they follow the metrics of the installed font. The tests share one
 * BitmapDC, and both rendering and measuring leave their font selected in it, so a font size or
 * line height read from it belongs to the latest call. A fixture at the end uploads the same
 * pixels through Texture2D to a recording device.
 */
#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/AutoreleasePool.h"
#include "base/Director.h"
#include "base/PoolManager.h"
#include "renderer/Texture2D.h"
#include "support/LogCapture.h"
#include "support/RecordingDevice.h"
#include "ui/fonts/BitmapDC.h"
#include "ui/fonts/FontDefinition.h"
#include "ui/fonts/SystemFont.h"
#include "ui/fonts/SystemGlyphCache.h"

namespace ax {
namespace {

// The low hex digit is the horizontal side (1 left, 2 right, 3 centre) and the high digit the
// vertical one (1 top, 2 bottom, 3 centre), so 0x21 means left and bottom.
constexpr uint32_t kLeftTop = 0x11;

struct Rendered {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgba;

    // Rows follow each other without padding, four bytes a pixel with alpha last: in an image 10
    // wide, pixel (3, 2) has its alpha at byte (2 * 10 + 3) * 4 + 3 = 95. Nothing checks the
    // range, so x and y must lie inside the image.
    uint8_t alpha(int32_t x, int32_t y) const { return rgba[(size_t(y) * size_t(width) + size_t(x)) * 4 + 3]; }
};

// The smallest rectangle holding every pixel with some coverage; left > right when there is none.
struct Ink {
    // The starting values are beyond any real pixel on the far side, so the first covered pixel
    // replaces all four through min and max.
    int32_t left = 1 << 30;
    int32_t top = 1 << 30;
    int32_t right = -1;
    int32_t bottom = -1;
};

Ink inkOf(const Rendered& r)
{
    Ink ink;
    for (int32_t y = 0; y < r.height; ++y)
        for (int32_t x = 0; x < r.width; ++x)
            if (r.alpha(x, y) != 0) {
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, y);
                ink.bottom = std::max(ink.bottom, y);
            }
    return ink;
}

// A dimension of 0 leaves that axis to the size of the text.
FontDefinition definition(float size, float width = 0, float height = 0)
{
    FontDefinition d;
    d.fontName = "Arial";
    d.fontSize = size;
    d.dimensions = Size(width, height);
    return d;
}

Rendered render(std::string_view text, const FontDefinition& d, uint32_t align = kLeftTop)
{
    Rendered r;
    // Starts as true so that the check below proves the call has written false into it.
    bool premultiplied = true;
    const Data data = getTextureDataForText(text, d, align, r.width, r.height, premultiplied);
    // The bytes are copied, so the result does not depend on the life of the Data object. Null
    // data leaves the vector empty, which is how tests recognise a text that drew nothing.
    r.rgba.assign(data.getBytes(), data.getBytes() + data.getSize());
    if (!data.isNull()) {
        EXPECT_FALSE(premultiplied);
        EXPECT_EQ(data.getSize(), int64_t(r.width) * r.height * 4);
    }
    return r;
}

// Selects the font in the shared BitmapDC and leaves it selected, so a font size that a render
// chose has to be read before calling this.
TextExtent measure(std::string_view text, int32_t size)
{
    BitmapDC* dc = BitmapDC::getInstance();
    dc->selectFont("Arial", size, false);
    // Widens byte by byte without decoding UTF-8, so only ASCII text measures correctly here.
    std::u32string wide(text.begin(), text.end());
    return dc->measureText(wide, 0, "Arial", size, 0, 0, false, 0);
}

TEST(SystemFont, AmpersandTextIsDrawnInTheFillColourAtTheFontAlpha)
{
    FontDefinition d = definition(24);
    d.fontFillColor = Color3B(255, 0, 0);
    d.fontAlpha = 128;
    const Rendered r = render("A&B", d);
    ASSERT_GT(r.width, 0);
    ASSERT_GT(r.height, 0);
    uint8_t maxAlpha = 0;
    for (size_t i = 0; i < r.rgba.size(); i += 4) {
        // Colour is not multiplied by coverage, so even fully transparent pixels must carry the
        // plain fill colour.
        ASSERT_EQ(r.rgba[i], 255);
        ASSERT_EQ(r.rgba[i + 1], 0);
        ASSERT_EQ(r.rgba[i + 2], 0);
        maxAlpha = std::max(maxAlpha, r.rgba[i + 3]);
    }
    // A fully covered pixel carries exactly the font alpha.
    EXPECT_EQ(maxAlpha, 128);

    // The ampersand is drawn, not taken as a prefix: its columns between A and B hold ink.
    const int32_t a = measure("A", 24).width;
    const int32_t ampersand = measure("&", 24).width;
    // The image is as wide as the three characters measured alone. An ampersand swallowed as a
    // prefix would leave it short by one character.
    EXPECT_EQ(r.width, a + ampersand + measure("B", 24).width);
    int32_t inked = 0;
    // Two columns are left out on both sides so that edges of A and B reaching over their own
    // width are not counted as ampersand ink.
    for (int32_t x = a + 2; x < a + ampersand - 2; ++x)
        for (int32_t y = 0; y < r.height; ++y)
            inked += r.alpha(x, y) != 0;
    // Asks for more than four inked pixels per column on average: an ampersand 16 wide needs over
    // 64.
    EXPECT_GT(inked, ampersand * 4);
}

TEST(SystemFont, ZeroDimensionsGiveExactlyTheMeasuredText)
{
    const TextExtent extent = measure("Hello", 20);
    const Rendered r = render("Hello", definition(20));
    EXPECT_EQ(r.width, extent.width);
    EXPECT_EQ(r.height, extent.height);
    // Rendering has just selected size 20, so this line height belongs to the same font as the
    // image.
    EXPECT_EQ(r.height, BitmapDC::getInstance()->getLineHeight());
    const Ink ink = inkOf(r);
    // An image without ink fails here as well, because left would still be 1 << 30.
    EXPECT_LE(ink.left, 2);
    EXPECT_LT(ink.right, r.width);
}

TEST(SystemFont, AlignmentOffsetsTheTextInsideTheDimensions)
{
    const TextExtent extent = measure("Hello", 20);
    // The offsets below are the free space around the text, so the text must be smaller than the
    // box for them to be positive.
    ASSERT_LT(extent.width, 200);
    ASSERT_LT(extent.height, 50);
    // Ink does not have to start at column or row 0 even for left and top, so the other alignments
    // are compared with this image instead of with the box edges. For a text of 50x23, code 0x33
    // must move the ink by (200 - 50) / 2 = 75 and (50 - 23) / 2 = 13, rounded down.
    const Ink reference = inkOf(render("Hello", definition(20, 200, 50), kLeftTop));
    struct Case {
        uint32_t align;
        int32_t dx;
        int32_t dy;
    } cases[] = {
        {0x33, (200 - extent.width) / 2, (50 - extent.height) / 2},
        {0x22, 200 - extent.width, 50 - extent.height},
        {0x12, 200 - extent.width, 0},
        {0x21, 0, 50 - extent.height},
        {0x13, (200 - extent.width) / 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.align);
        const Rendered r = render("Hello", definition(20, 200, 50), c.align);
        EXPECT_EQ(r.width, 200);
        EXPECT_EQ(r.height, 50);
        const Ink ink = inkOf(r);
        EXPECT_EQ(ink.left, reference.left + c.dx);
        EXPECT_EQ(ink.top, reference.top + c.dy);
        EXPECT_EQ(ink.bottom, reference.bottom + c.dy);
    }
}

TEST(SystemFont, DimensionsLowerThanTheTextClipItsBottom)
{
    const Rendered full = render("Hello", definition(20, 200, 0));
    // The comparison below reads 10 rows from the full image, so it must be at least that tall.
    ASSERT_GT(full.height, 10);
    const Rendered clipped = render("Hello", definition(20, 200, 10));
    ASSERT_EQ(clipped.width, 200);
    ASSERT_EQ(clipped.height, 10);
    // Both images are 200 wide and so have equal row lengths. The 200 * 10 * 4 = 8000 bytes of the
    // clipped one must therefore equal the start of the full one, which shows that text is cut off
    // at the bottom and not moved or scaled.
    EXPECT_TRUE(std::equal(clipped.rgba.begin(), clipped.rgba.end(), full.rgba.begin()));
}

// Lines are counted through the image height. Width 0 gives nothing to wrap at, but line feeds
// still break while wrapping is on; with wrapping off they do not. A carriage return with its line
// feed is one break, and a trailing line feed opens one more empty line, which makes three lines
// of "one\r\ntwo\n".
TEST(SystemFont, WrappingBreaksBetweenWordsAndAtLineFeeds)
{
    BitmapDC* dc = BitmapDC::getInstance();
    struct Case {
        std::string text;
        float width;
        bool wrap;
        int32_t lines;
    } cases[] = {
        {"one two three", 35, true, 3},
        {"one two three", 0, true, 1},
        {"one two three", 60, false, 1},
        {"one\ntwo", 0, true, 2},
        {"one\r\ntwo\n", 0, true, 3},
        {"one\ntwo", 0, false, 1},
        // A word wider than the line stays whole.
        {"unbreakable", 20, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        FontDefinition d = definition(16, c.width);
        d.enableWrap = c.wrap;
        const Rendered r = render(c.text, d);
        EXPECT_EQ(r.height, c.lines * dc->getLineHeight());
        if (c.width > 0) {
            // A given width fixes the image width, even for the word that is wider than its line.
            EXPECT_EQ(r.width, int32_t(c.width));
        }
    }
}

TEST(SystemFont, ShrinkingStartsOneSizeAboveAndStopsWhereTheTextFits)
{
    BitmapDC* dc = BitmapDC::getInstance();
    FontDefinition d = definition(20, 300, 100);
    // Selects shrinking. The search starts at 21 for a requested 20 and stays there if the text
    // fits.
    d.overflow = 2;
    const Rendered roomy = render("Hello", d);
    EXPECT_EQ(dc->getFontSize(), 21);
    EXPECT_EQ(roomy.width, 300);

    // Taking the width from size 12 guarantees that a fitting size well below 20 exists.
    const int32_t fits = measure("Hello", 12).width;
    d.dimensions = Size(float(fits), 100);
    render("Hello", d);
    // Must be read before the measurements below, which select other sizes in the same BitmapDC.
    const int32_t chosen = dc->getFontSize();
    EXPECT_LE(measure("Hello", chosen).width, fits);
    // Together with the line above this pins the largest size that fits: one size more is already
    // too wide.
    EXPECT_GT(measure("Hello", chosen + 1).width, fits);
    EXPECT_LT(chosen, 20);

    // Without dimensions there is nothing to shrink to: the text keeps a readable size.
    d.dimensions = Size();
    render("Hello", d);
    EXPECT_EQ(dc->getFontSize(), 21);
}

TEST(SystemFont, FamiliesResolveThroughFontconfig)
{
    BitmapDC* dc = BitmapDC::getInstance();
    ASSERT_TRUE(dc->selectFont("Arial", 16, false));
    // Arial is expected to resolve to Liberation Sans, so the test needs that font installed. For
    // the other families it only asks that some file was found.
    EXPECT_NE(dc->getFontFile().find("LiberationSans"), std::string::npos) << dc->getFontFile();
    ASSERT_TRUE(dc->selectFont("Helvetica", 16, false));
    EXPECT_FALSE(dc->getFontFile().empty());
    ASSERT_TRUE(dc->selectFont("Arial", 16, true));
    EXPECT_NE(dc->getFontFile().find("Bold"), std::string::npos) << dc->getFontFile();
    // A family that is not installed is substituted, like any other.
    EXPECT_TRUE(dc->selectFont("No Such Family 7f3a", 16, false));
    EXPECT_FALSE(dc->getFontFile().empty());
    // An empty family name is accepted, and size 0 stands for the default size.
    ASSERT_TRUE(dc->selectFont("", 0, false));
    EXPECT_EQ(dc->getFontSize(), BitmapDC::kDefaultFontSize);
    // Sizes are heights whatever their sign, and stay within what a bitmap can hold.
    struct Case {
        int32_t size;
        int32_t selected;
    } cases[] = {{-18, 18}, {INT32_MIN, BitmapDC::kMaxBitmapSide}, {INT32_MAX, BitmapDC::kMaxBitmapSide}};
    for (const Case& c : cases) {
        ASSERT_TRUE(dc->selectFont("", c.size, false));
        EXPECT_EQ(dc->getFontSize(), c.selected) << c.size;
    }
    const std::u32string text = U"Hi";
    // Shrinking begins one size above the request, and INT32_MAX + 1 does not fit in 32 bits. The
    // largest request must still give a positive width.
    EXPECT_GT(dc->measureText(text, 0, "", INT32_MAX, 0, 0, false, 2).width, 0);
}

TEST(SystemFont, TextThatDrawsNothingGivesNoData)
{
    test::LogCapture log;
    struct Case {
        std::string text;
        float width;
    } cases[] = {
        {"", 0},
        {"\xff\xfe", 0},
        {"\n", 0},
        // Wider than any texture: refused before a bitmap is allocated.
        {std::string(3000, 'W'), 0},
    };
    for (const Case& c : cases) {
        // Shortened so that a failure does not print all 3000 characters.
        SCOPED_TRACE(c.text.substr(0, 8));
        const Rendered r = render(c.text, definition(24, c.width));
        EXPECT_TRUE(r.rgba.empty());
    }
    EXPECT_TRUE(log.contains("[BitmapDC]"));
}

// The coverage inside the ink rectangle, row by row.
std::vector<uint8_t> cropToInk(const Rendered& r)
{
    // Leaves out the position of the ink, so glyphs can be compared wherever they sit in their
    // images. Without ink the top lies below the bottom, neither loop runs and the result is
    // empty.
    const Ink ink = inkOf(r);
    std::vector<uint8_t> alphas;
    for (int32_t y = ink.top; y <= ink.bottom; ++y)
        for (int32_t x = ink.left; x <= ink.right; ++x)
            alphas.push_back(r.alpha(x, y));
    return alphas;
}

// Top and bottom are both inked rows, hence the 1: rows 3 to 20 are 18 rows. Without ink the
// result is far below zero, so tests for a minimum height fail.
int32_t inkHeight(const Rendered& r)
{
    const Ink ink = inkOf(r);
    return ink.bottom - ink.top + 1;
}

TEST(SystemFont, AccentsOnCapitalsAreDrawnWhole)
{
    FontDefinition d = definition(32);
    d.fontName = "Helvetica";
    const Rendered plain = render("AEIOU", d);
    // UTF-8 for five accented capitals, two bytes each, on the same letters as the plain text.
    const Rendered accented = render("\xC3\x80\xC3\x89\xC3\x8E\xC3\x95\xC3\x9C", d);
    ASSERT_GT(plain.height, 0);
    ASSERT_GT(accented.height, 0);
    // Each accent stands clear above its capital, so the whole ink is taller by more than a gap.
    EXPECT_GE(inkHeight(accented), inkHeight(plain) + 6);
    EXPECT_GE(accented.height, plain.height);
    // Holds only if the top is 0: the accents reach the first row of the image.
    EXPECT_EQ(inkOf(accented).bottom - inkOf(accented).top, inkOf(accented).bottom);
    // The capitals under the accents sit on the same baseline as the plain ones.
    EXPECT_EQ(accented.height - inkOf(accented).bottom, plain.height - inkOf(plain).bottom);
}

TEST(SystemFont, CharactersTheFontLacksComeFromFontconfigsFallback)
{
    const std::string snowman = "\xE2\x98\x83";
    const Rendered fromArial = render(snowman, definition(40));
    FontDefinition dejaVu = definition(40);
    dejaVu.fontName = "DejaVu Sans";
    const Rendered fromDejaVu = render(snowman, dejaVu);
    ASSERT_GT(fromArial.width, 0);
    // Two images without ink would compare equal below, so this one must have some.
    ASSERT_FALSE(cropToInk(fromDejaVu).empty());
    EXPECT_EQ(cropToInk(fromArial), cropToInk(fromDejaVu));
    EXPECT_EQ(fromArial.width, fromDejaVu.width);
    // Mixed with the font's own letters, the fallback glyph takes its own advance.
    const Rendered mixed = render("A" + snowman + "B", definition(40));
    // The snowman's width comes from its own image because measure() cannot take characters of
    // several bytes.
    EXPECT_EQ(mixed.width, measure("A", 40).width + fromDejaVu.width + measure("B", 40).width);
}

TEST(SystemFont, GlyphsAreRenderedOnceAndKeptWithinTheBudget)
{
    BitmapDC* dc = BitmapDC::getInstance();
    const Rendered first = render("Kept glyphs", definition(18));
    // The cache belongs to the shared BitmapDC and may already hold glyphs of other tests, so only
    // its growth between the two renders is checked.
    const size_t kept = dc->getGlyphCache().size();
    const Rendered again = render("Kept glyphs", definition(18));
    EXPECT_EQ(dc->getGlyphCache().size(), kept);
    EXPECT_EQ(again.rgba, first.rgba);

    // Large glyphs of many characters: the cache starts over instead of growing, and what it
    // draws stays the same.
    std::string many;
    // The 94 printable ASCII characters other than the space.
    for (char c = '!'; c <= '~'; ++c)
        many.push_back(c);
    const Rendered large = render(many, definition(300));
    EXPECT_LE(dc->getGlyphCache().coverageBytes(), SystemGlyphCache::kBudgetBytes);
    EXPECT_EQ(render(many, definition(300)).rgba, large.rgba);
    // A glyph beyond what is kept is drawn all the same.
    const Rendered huge = render("W", definition(4000));
    EXPECT_GT(inkHeight(huge), 2000);
}

// The dpi is the pixels divided by the width in inches, rounded down: 508 mm are 20 inches, so
// 1920 pixels give 96, and 1366 pixels on 344 mm give 100.86 and thus 100. A zero in either value
// gives 96.
TEST(SystemFont, ScreenDpiFromWidthInPixelsAndMillimetres)
{
    struct Case {
        int32_t pixels;
        int32_t millimetres;
        int32_t dpi;
    } cases[] = {{1920, 508, 96}, {3840, 508, 192}, {1366, 344, 100}, {1920, 0, 96}, {0, 300, 96}};
    for (const Case& c : cases)
        EXPECT_EQ(dpiFromScreenWidth(c.pixels, c.millimetres), c.dpi) << c.pixels << " " << c.millimetres;
    EXPECT_GT(getScreenDPI(), 0);
    EXPECT_EQ(getScreenDPI(), getScreenDPI());
}

class SystemFontTextureTest : public testing::Test {
protected:
    void TearDown() override
    {
        // Pooled objects are released while the Director still exists. The device and the log,
        // being members, outlive both steps.
        PoolManager::getInstance()->getCurrentPool()->clear();
        Director::destroyInstance();
    }

    test::RecordingDeviceScope device;
    test::LogCapture log;
};

// The vertical digit comes first, so centre with bottom is 0x23. A horizontal value outside the
// enum counts as right, while an unknown vertical one makes the whole code -1.
TEST_F(SystemFontTextureTest, AlignmentCodesOfEveryPair)
{
    struct Case {
        TextHAlignment h;
        TextVAlignment v;
        int32_t code;
    } cases[] = {
        {TextHAlignment::LEFT, TextVAlignment::TOP, 0x11},      {TextHAlignment::CENTER, TextVAlignment::TOP, 0x13},
        {TextHAlignment::RIGHT, TextVAlignment::TOP, 0x12},     {TextHAlignment::LEFT, TextVAlignment::CENTER, 0x31},
        {TextHAlignment::CENTER, TextVAlignment::CENTER, 0x33}, {TextHAlignment::RIGHT, TextVAlignment::CENTER, 0x32},
        {TextHAlignment::LEFT, TextVAlignment::BOTTOM, 0x21},   {TextHAlignment::CENTER, TextVAlignment::BOTTOM, 0x23},
        {TextHAlignment::RIGHT, TextVAlignment::BOTTOM, 0x22},  {TextHAlignment(7), TextVAlignment::TOP, 0x12},
        {TextHAlignment::LEFT, TextVAlignment(3), -1},
    };
    for (const Case& c : cases) {
        FontDefinition d;
        d.alignment = c.h;
        d.vertAlignment = c.v;
        EXPECT_EQ(Texture2D::textAlignmentCode(d), c.code) << int(c.h) << " " << int(c.v);
    }
}

TEST_F(SystemFontTextureTest, StringTextureHoldsTheRenderedPixels)
{
    Director::getInstance();
    FontDefinition d = definition(24);
    d.alignment = TextHAlignment::LEFT;
    d.fontFillColor = Color3B(10, 20, 30);
    auto* texture = new Texture2D();
    ASSERT_TRUE(texture->initWithString("A&B", d));
    int32_t width = 0;
    int32_t height = 0;
    bool premultiplied = true;
    // Rendered directly only to learn the size the texture should have.
    getTextureDataForText("A&B", d, 0x11, width, height, premultiplied);
    EXPECT_EQ(texture->getPixelsWide(), width);
    EXPECT_EQ(texture->getPixelsHigh(), height);
    EXPECT_EQ(texture->getPixelFormat(), backend::PixelFormat::RGBA8);
    EXPECT_FALSE(texture->hasPremultipliedAlpha());
    auto* gpu = static_cast<test::RecordingTexture*>(texture->getBackendTexture());
    ASSERT_FALSE(gpu->lastData.empty());
    // Bytes 0 and 2 of the first pixel are red and blue, so the unequal values also show that the
    // channels were not swapped on the way.
    EXPECT_EQ(gpu->lastData[0], 10);
    EXPECT_EQ(gpu->lastData[2], 30);

    EXPECT_FALSE(texture->initWithString("", d));
    // Lower than the text at size 24 needs, so the text that worked above is now refused and
    // logged.
    device.driver->setMaxTextureSize(16);
    EXPECT_FALSE(texture->initWithString("A&B", d));
    EXPECT_TRUE(log.contains("Texture2D::initWithString fail, the texture size:"));
    texture->release();
}

TEST_F(SystemFontTextureTest, StringTextureReportsAFailedUpload)
{
    Director::getInstance();
    Texture2D texture;
    // Has to be set before the texture is initialised, since that is when the upload happens.
    static_cast<test::RecordingTexture*>(texture.getBackendTexture())->failUploads = true;
    EXPECT_FALSE(texture.initWithString("A&B", definition(24)));
    EXPECT_EQ(texture.getPixelsWide(), 0);
}

}
}
