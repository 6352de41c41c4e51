/*
 * Exercises atlases built from bitmap font descriptions through the atlas cache, using a small
 * font and page image written to a temporary directory. The fixture puts both files in place and
 * empties the caches afterwards, so that each test starts cold. Tests ask the cache for an atlas,
 * then check glyph rectangles, the key it is stored under and the reference counts that decide
 * when the entry goes. Failed requests and kerning, the latter read straight from the font, are
 * covered as well.
 */
#include <memory>
#include <string>

#include <gtest/gtest.h>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include "2d/sprites/SpriteFrame.h"
#include "2d/sprites/SpriteFrameCache.h"
#include "2d/sprites/SpriteSheet.h"
#include "base/AutoreleasePool.h"
#include "base/Director.h"
#include "base/PoolManager.h"
#include "renderer/Image.h"
#include "renderer/Texture2D.h"
#include "support/LogCapture.h"
#include "support/RecordingDevice.h"
#include "support/TempDirectory.h"
#include "ui/fonts/BMFontConfiguration.h"
#include "ui/fonts/FontAtlas.h"
#include "ui/fonts/FontAtlasCache.h"
#include "ui/fonts/FontFNT.h"

namespace ax {
namespace {

// Ids 65 and 86 are 'A' and 'V', and 128512 is U+1F600, which lies beyond 16 bits and so needs
// full code point lookup. The kerning pair is ordered: it applies to "AV" and not to "VA".
constexpr const char* kDescription =
    "info face=\"Menu\" size=24\n"
    "common lineHeight=30 base=24 scaleW=64 scaleH=32 pages=1\n"
    "page id=0 file=\"menu.png\"\n"
    "chars count=3\n"
    "char id=65 x=2 y=3 width=10 height=12 xoffset=-1 yoffset=4 xadvance=11 page=0 chnl=15\n"
    "char id=86 x=14 y=3 width=9 height=12 xoffset=0 yoffset=4 xadvance=10 page=0 chnl=15\n"
    "char id=128512 x=30 y=1 width=16 height=16 xoffset=1 yoffset=2 xadvance=18 page=0 chnl=15\n"
    "kerning first=65 second=86 amount=-2\n";

class FontAtlasCacheTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The override is a pointer to a fixture member, so TearDown has to reset it before the
        // fixture is destroyed.
        Image::setCapabilityOverride(&capabilities);
        director = Director::getInstance();
        dir.writeFile("menu.fnt", kDescription);
        // Four bytes for each of 64 x 32 pixels, 8192 in all, matching scaleW and scaleH in the
        // description; a row is 256 bytes.
        const std::string pixels(64 * 32 * 4, '\x7f');
        ASSERT_TRUE(stbi_write_png((dir / "menu.png").c_str(), 64, 32, 4, pixels.data(), 64 * 4));
    }

    void TearDown() override
    {
        // Static caches outlive a test, so atlases, descriptions and sprite frames are all dropped
        // here; an entry left behind could answer a request in a later test.
        FontAtlasCache::purgeCachedData();
        BMFontConfiguration::purgeCache();
        SpriteFrameCache::destroyInstance();
        PoolManager::getInstance()->getCurrentPool()->clear();
        Director::destroyInstance();
        Image::setCapabilityOverride(nullptr);
    }

    Image::GpuCapabilities capabilities;
    // Fixture members are destroyed after TearDown, so the recording device is still in place
    // while textures are released there.
    test::RecordingDeviceScope device;
    test::LogCapture log;
    test::TempDirectory dir;
    Director* director = nullptr;
};

TEST_F(FontAtlasCacheTest, BitmapFontAtlasHoldsEveryGlyphOnPageZero)
{
    FontAtlas* atlas = FontAtlasCache::atlasForBMFont(dir / "menu.fnt");
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(atlas->getLineHeight(), 30.0f);
    ASSERT_NE(atlas->getTexture(0), nullptr);
    EXPECT_EQ(atlas->getTexture(0)->getPixelsWide(), 64);
    EXPECT_EQ(atlas->getTexture(1), nullptr);

    FontLetterDefinition a;
    ASSERT_TRUE(atlas->getLetterDefinitionForChar(U'A', a));
    EXPECT_EQ(a.U, 2.0f);
    EXPECT_EQ(a.V, 3.0f);
    EXPECT_EQ(a.width, 10.0f);
    EXPECT_EQ(a.height, 12.0f);
    EXPECT_EQ(a.offsetX, -1.0f);
    EXPECT_EQ(a.offsetY, 4.0f);
    EXPECT_EQ(a.xAdvance, 11);
    EXPECT_EQ(a.textureID, 0);
    EXPECT_FALSE(a.rotated);
    FontLetterDefinition emoji;
    EXPECT_TRUE(atlas->getLetterDefinitionForChar(U'\U0001F600', emoji));
    // A failed lookup must leave its output untouched, which the marker value 99 shows.
    FontLetterDefinition untouched;
    untouched.xAdvance = 99;
    EXPECT_FALSE(atlas->getLetterDefinitionForChar(U'Z', untouched));
    EXPECT_EQ(untouched.xAdvance, 99);
}

TEST_F(FontAtlasCacheTest, RotatedRectanglePlacesGlyphsInsideTheFrame)
{
    FontAtlas* atlas = FontAtlasCache::atlasForBMFontRect(dir / "menu.fnt", Rect(100, 200, 40, 60), true);
    ASSERT_NE(atlas, nullptr);
    FontLetterDefinition a;
    ASSERT_TRUE(atlas->getLetterDefinitionForChar(U'A', a));
    // In a rotated frame the 40 x 60 rectangle lies on its side, 60 wide and 40 high. A glyph at
    // x=2, y=3 with height 12 therefore gets U = 100 + 60 - 3 - 12 = 145 and V = 200 + 2 = 202.
    EXPECT_EQ(a.U, 100.0f + 60.0f - 3.0f - 12.0f);
    EXPECT_EQ(a.V, 200.0f + 2.0f);
    EXPECT_TRUE(a.rotated);
}

TEST_F(FontAtlasCacheTest, SpriteFrameGivesTheRectangleAndRotationOfTheGlyphs)
{
    const std::string path = dir / "menu.fnt";
    EXPECT_EQ(FontAtlasCache::atlasForBMFontFrame(path, "menu-font.png"), nullptr);
    // The description was read and stays cached although the frame is missing.
    EXPECT_NE(BMFontConfiguration::loadCached(path), nullptr);

    auto sheet = std::make_shared<SpriteSheet>();
    sheet->path = "gui.plist";
    // The frame carries a null texture and an atlas is still expected, so only its rectangle and
    // rotation count here.
    SpriteFrameCache::getInstance()->insertFrame(sheet, "menu-font.png",
        SpriteFrame::createWithTexture(nullptr, Rect(100, 200, 40, 60), true, Vec2(), Size(60, 40)));
    FontAtlas* atlas = FontAtlasCache::atlasForBMFontFrame(path, "menu-font.png");
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(FontAtlasCache::bmFontFrameKey(path, "menu-font.png"), "menu-font.png " + path);
    // The key is the frame name, a space and the path. A repeated request must return the same
    // atlas instead of building another.
    EXPECT_EQ(FontAtlasCache::findAtlas("menu-font.png " + path), atlas);
    EXPECT_EQ(FontAtlasCache::atlasForBMFontFrame(path, "menu-font.png"), atlas);
    FontLetterDefinition a;
    ASSERT_TRUE(atlas->getLetterDefinitionForChar(U'A', a));
    EXPECT_EQ(a.U, 100.0f + 60.0f - 3.0f - 12.0f);
    EXPECT_EQ(a.V, 200.0f + 2.0f);
    EXPECT_TRUE(a.rotated);
}

TEST_F(FontAtlasCacheTest, KeysShareAtlasesByPathAndOrigin)
{
    const std::string path = dir / "menu.fnt";
    EXPECT_EQ(FontAtlasCache::bmFontKey(path, Rect()), "0.00 0.00 " + path);
    // The origin is written with two decimals. The 9 x 9 size leaves no trace in the key.
    EXPECT_EQ(FontAtlasCache::bmFontKey(path, Rect(1.5f, 2.25f, 9, 9)), "1.50 2.25 " + path);

    FontAtlas* first = FontAtlasCache::atlasForBMFont(path);
    ASSERT_NE(first, nullptr);
    first->retain();
    FontAtlas* second = FontAtlasCache::atlasForBMFont(path);
    second->retain();
    EXPECT_EQ(first, second);
    // One reference belongs to the cache and two to the retains above; asking for the atlas adds
    // none.
    EXPECT_EQ(first->getReferenceCount(), 3u);
    EXPECT_EQ(FontAtlasCache::findAtlas("0.00 0.00 " + path), first);
    // Only the origin is in the key: a different size or rotation shares the atlas.
    FontAtlas* sized = FontAtlasCache::atlasForBMFontRect(path, Rect(0, 0, 30, 30), true);
    EXPECT_EQ(sized, first);

    EXPECT_TRUE(FontAtlasCache::releaseAtlas(first));
    EXPECT_TRUE(FontAtlasCache::releaseAtlas(second));
    // Two releases take the count from 3 to 1, and the cache's own reference keeps the entry
    // findable.
    EXPECT_EQ(FontAtlasCache::findAtlas("0.00 0.00 " + path), first);
    EXPECT_FALSE(FontAtlasCache::releaseAtlas(nullptr));
}

TEST_F(FontAtlasCacheTest, ReleasingTheLastReferenceForgetsTheEntry)
{
    const std::string path = dir / "menu.fnt";
    FontAtlas* atlas = FontAtlasCache::atlasForBMFont(path);
    ASSERT_NE(atlas, nullptr);
    // Nothing was retained here, so this gives up the cache's single reference, and the entry has
    // to go with it or a lookup would return a dead pointer.
    EXPECT_TRUE(FontAtlasCache::releaseAtlas(atlas));
    EXPECT_EQ(FontAtlasCache::findAtlas("0.00 0.00 " + path), nullptr);
    EXPECT_NE(FontAtlasCache::atlasForBMFont(path), nullptr);
}

TEST_F(FontAtlasCacheTest, FailedRequestsAreTriedAgain)
{
    const std::string path = dir / "late.fnt";
    EXPECT_EQ(FontAtlasCache::atlasForBMFont(path), nullptr);
    // Only the index from find() is used, so it may come from a separate copy of the text. Both
    // names are 8 characters long.
    dir.writeFile("late.fnt", std::string(kDescription).replace(std::string(kDescription).find("menu.png"), 8, "late.png"));
    // The description reads now, but its page image is still missing.
    EXPECT_EQ(FontAtlasCache::atlasForBMFont(path), nullptr);
    EXPECT_NE(BMFontConfiguration::loadCached(path), nullptr);
    // The image is 4 x 4 although the description states 64 x 32; an atlas is expected all the
    // same.
    const std::string pixels(4 * 4 * 4, '\0');
    ASSERT_TRUE(stbi_write_png((dir / "late.png").c_str(), 4, 4, 4, pixels.data(), 16));
    EXPECT_NE(FontAtlasCache::atlasForBMFont(path), nullptr);
}

TEST_F(FontAtlasCacheTest, FontsWithoutGlyphsOrLineHeightMakeNoAtlas)
{
    // The first description has a glyph but no common line and thus no line height; the second has
    // a line height but no glyph. Both name an existing image, so the page cannot be the cause of
    // the refusal.
    dir.writeFile("noheight.fnt", "page id=0 file=\"menu.png\"\nchar id=65 x=0 y=0 width=1 height=1 xoffset=0 yoffset=0 xadvance=1\n");
    dir.writeFile("noglyphs.fnt", "common lineHeight=30\npage id=0 file=\"menu.png\"\n");
    EXPECT_EQ(FontAtlasCache::atlasForBMFont(dir / "noheight.fnt"), nullptr);
    EXPECT_EQ(FontAtlasCache::atlasForBMFont(dir / "noglyphs.fnt"), nullptr);
}

TEST_F(FontAtlasCacheTest, KerningsLandBetweenTheirTwoLetters)
{
    FontFNT* font = FontFNT::createWithRect(dir / "menu.fnt", Rect(), false);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->getOriginalFontSize(), 24);
    EXPECT_EQ(font->getMaxGlyphHeight(), 0);
    // Entry i of the result is the adjustment between letter i-1 and letter i, so the first entry
    // is 0. "AVAV" gives 0, -2, 0, -2, because the middle pair is "VA".
    struct Case {
        std::u32string text;
        std::vector<int32_t> expected;
    } cases[] = {{U"AV", {0, -2}}, {U"VA", {0, 0}}, {U"AVAV", {0, -2, 0, -2}}, {U"A", {0}}};
    for (const Case& c : cases) {
        int32_t count = -1;
        // The caller owns the returned array, which must be freed with delete[].
        std::unique_ptr<int32_t[]> kernings(font->getHorizontalKernings(c.text, count));
        ASSERT_EQ(count, int32_t(c.expected.size()));
        EXPECT_EQ(std::vector<int32_t>(kernings.get(), kernings.get() + count), c.expected);
    }
    int32_t count = -1;
    // Empty text gives a null array, and the count is still written: it goes from -1 to 0.
    EXPECT_EQ(font->getHorizontalKernings(U"", count), nullptr);
    EXPECT_EQ(count, 0);
}

}
}
