/*
 * Checks how marker runs of opaque pixels on the border of an image region become a centre
 * rectangle, and what comes back for odd regions and images. Tests paint runs into a synthetic
 * RGBA8 image, give it to the parser with a region and compare the four numbers. The image is
 * built on the first get(), so all painting has to come before that call.
 */
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "ImageTestSupport.h"
#include "base/Director.h"
#include "renderer/Image.h"
#include "renderer/NinePatchImageParser.h"
#include "support/LogCapture.h"

namespace {

using ax::NinePatchImageParser;
using ax::Rect;

// An RGBA8 image whose alpha is 255 where the mask says so, 0 elsewhere.
class AlphaImage {
public:
    // The cast makes the whole product size_t. Zero fill leaves each pixel transparent until it is
    // painted.
    AlphaImage(int width, int height) : width(width), height(height), pixels(size_t(width) * height * 4, 0) {}
    ~AlphaImage()
    {
        if (image)
            image->release();
    }

    // Touches only the alpha byte: in an image 10 wide, pixel (3, 0) is byte 3 * 4 + 3 = 15. The
    // coordinates are not checked and must lie inside the image.
    void setOpaque(int x, int y) { pixels[(size_t(y) * width + x) * 4 + 3] = 255; }
    // The range is half open: from 3 to 7 paints x = 3, 4, 5 and 6.
    void setRow(int y, int from, int to)
    {
        for (int x = from; x < to; ++x)
            setOpaque(x, y);
    }
    void setColumn(int x, int from, int to)
    {
        for (int y = from; y < to; ++y)
            setOpaque(x, y);
    }
    // Later calls return the same image without initialising it again. The reference stays with
    // this object, which releases it in its destructor, so callers must not release it.
    ax::Image* get()
    {
        if (!image) {
            image = new ax::Image();
            image->initWithRgbaPixels(pixels.data(), int64_t(pixels.size()), width, height, 8, false);
        }
        return image;
    }

private:
    int width;
    int height;
    std::vector<uint8_t> pixels;
    ax::Image* image = nullptr;
};

class NinePatchImageParserTest : public testing::Test {
protected:
    void TearDown() override { ax::Director::destroyInstance(); }
};

// EXPECT rather than ASSERT, so one wrong component does not hide the others.
void expectRect(const Rect& actual, const Rect& expected)
{
    EXPECT_FLOAT_EQ(actual.origin.x, expected.origin.x);
    EXPECT_FLOAT_EQ(actual.origin.y, expected.origin.y);
    EXPECT_FLOAT_EQ(actual.size.width, expected.size.width);
    EXPECT_FLOAT_EQ(actual.size.height, expected.size.height);
}

TEST_F(NinePatchImageParserTest, NamesEndingInDotNinePngAreNinePatchNames)
{
    EXPECT_TRUE(NinePatchImageParser::isNinePatchImage("button.9.png"));
    EXPECT_TRUE(NinePatchImageParser::isNinePatchImage("a.9.png"));
    // The suffix alone is not enough, something has to precede it, and the match is case
    // sensitive.
    EXPECT_FALSE(NinePatchImageParser::isNinePatchImage(".9.png"));
    EXPECT_FALSE(NinePatchImageParser::isNinePatchImage("button.9.PNG"));
    EXPECT_FALSE(NinePatchImageParser::isNinePatchImage("button.png"));
}

TEST_F(NinePatchImageParserTest, BorderRunsGiveTheCentreOfAnUnrotatedRegion)
{
    AlphaImage image(10, 10);
    // The row run gives x = 3 and width 7 - 3 = 4, the column run below gives y = 2 and height 5 -
    // 2 = 3. Offsets count from the region's corner with the border pixel included.
    image.setRow(0, 3, 7);
    image.setColumn(0, 2, 5);
    NinePatchImageParser parser(image.get(), Rect(0, 0, 10, 10), false);
    expectRect(parser.parseCenterRect(), Rect(3, 2, 4, 3));
}

TEST_F(NinePatchImageParserTest, RotatedRegionReadsItsTopRowAndLastColumn)
{
    // Stored 20 wide and 10 high inside a larger sheet, at (4, 3).
    AlphaImage image(30, 16);
    // Relative to the region this run goes from 5 to 15. Rotation turns it into the vertical part
    // of the centre: y = 5, height 10.
    image.setRow(3, 4 + 5, 4 + 15);
    // The region's last stored column is x = 4 + 19 = 23. Its run from 2 to 8 becomes the
    // horizontal part: x = 2, width 6.
    image.setColumn(4 + 19, 3 + 2, 3 + 8);
    NinePatchImageParser parser;
    // The size passed is the unrotated 10 by 20, although the pixels occupy 20 by 10 in the sheet.
    parser.setSpriteFrameInfo(image.get(), Rect(4, 3, 10, 20), true);
    expectRect(parser.parseCenterRect(), Rect(2, 5, 6, 10));
}

TEST_F(NinePatchImageParserTest, RunsStillOpenAtTheRegionsEdgeEndThere)
{
    struct Case {
        const char* name;
        int imageWidth;
        Rect region;
        Rect expected;
    };
    // The top row is opaque from x = 6 to the image's right edge, the left column from y = 1 down.
    const std::vector<Case> cases{
        {"region at the image's edge", 10, Rect(0, 0, 10, 10), Rect(6, 1, 4, 9)},
        {"region inside a wider image", 14, Rect(0, 0, 10, 10), Rect(6, 1, 4, 9)},
        {"region reaching past the image", 10, Rect(0, 0, 12, 12), Rect(6, 1, 4, 9)},
    };
    for (const Case& c : cases) {
        AlphaImage image(c.imageWidth, 10);
        // In the image 14 wide the run goes on past the region, so the width must stop at the
        // region's edge, 10 - 6 = 4. For the 12 by 12 region the image's edge comes first and
        // gives the same 4.
        image.setRow(0, 6, c.imageWidth);
        image.setColumn(0, 1, 10);
        NinePatchImageParser parser(image.get(), c.region, false);
        SCOPED_TRACE(c.name);
        expectRect(parser.parseCenterRect(), c.expected);
    }
}

// Regions with a NaN or infinite component are refused with a log line and give an empty centre.
// Finite ones are cut to the image without that line: 1e30 does not fit an int, so it has to be
// limited before any conversion, and what is left of the 10 by 10 image gives 4 by 9.
TEST_F(NinePatchImageParserTest, RegionsFromASheetAreHeldToTheImage)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float infinity = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        Rect region;
        bool rotated;
        Rect expected;
        bool refused;
    };
    // The top row is opaque from x = 6 to the right edge, the left column from y = 1 down.
    const std::vector<Case> cases{
        {"NaN width", Rect(0, 0, nan, 10), false, Rect(), true},
        {"infinite origin", Rect(-infinity, 0, 10, 10), false, Rect(), true},
        {"infinite rotated height", Rect(0, 0, 10, infinity), true, Rect(), true},
        {"huge size", Rect(0, 0, 1e30f, 1e30f), false, Rect(6, 1, 4, 9), false},
        {"a billion pixels", Rect(0, 0, 1e9f, 1e9f), false, Rect(6, 1, 4, 9), false},
        {"origin past the image", Rect(1e30f, 1e30f, 4, 4), false, Rect(), false},
        {"negative size", Rect(0, 0, -1e30f, -5), false, Rect(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Created before the parser so that a line logged by its constructor is caught as well as
        // one from parsing.
        ax::test::LogCapture log;
        AlphaImage image(10, 10);
        image.setRow(0, 6, 10);
        image.setColumn(0, 1, 10);
        NinePatchImageParser parser(image.get(), c.region, c.rotated);
        expectRect(parser.parseCenterRect(), c.expected);
        EXPECT_EQ(log.contains("[NinePatchImageParser] the region is not a finite rectangle"), c.refused);
    }
}

TEST_F(NinePatchImageParserTest, BorderWithoutOpaquePixelsOrImageWithoutAlphaGivesAnEmptyCentre)
{
    AlphaImage transparent(8, 8);
    NinePatchImageParser parser(transparent.get(), Rect(0, 0, 8, 8), false);
    expectRect(parser.parseCenterRect(), Rect());

    ax::Image* rgb = new ax::Image();
    ASSERT_TRUE(rgb->initWithFullPath(imageFixturePath("rgb.png")));
    NinePatchImageParser withoutAlpha(rgb, Rect(0, 0, 8, 8), false);
    expectRect(withoutAlpha.parseCenterRect(), Rect());
    // Released only after the parse, which still needs the image.
    rgb->release();
    NinePatchImageParser withoutImage(nullptr, Rect(0, 0, 4, 4), false);
    expectRect(withoutImage.parseCenterRect(), Rect());
}

}
