/*
 * Exercises atlases filled from scalable and bitmap faces through FreeType, using fonts installed
 * on the system. A test obtains an atlas from the cache, has letters prepared, then inspects the
 * letter definitions, the page buffer in memory or the uploads noted by a recording device. Plain,
 * outlined and distance field glyphs are covered, along with page overflow and glyphs too big for
 * a page. Other tests follow atlases through a cache purge and a FreeType shutdown, where a
 * retained atlas must stay usable.
 */
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/AutoreleasePool.h"
#include "base/Director.h"
#include "base/events/EventCustom.h"
#include "base/events/EventDispatcher.h"
#include "base/PoolManager.h"
#include "renderer/Image.h"
#include "renderer/Texture2D.h"
#include "support/LogCapture.h"
#include "support/RecordingDevice.h"
#include "support/TempDirectory.h"
#include "ui/fonts/FontAtlas.h"
#include "ui/fonts/FontAtlasCache.h"
#include "ui/fonts/FontFreeType.h"
#include "ui/fonts/FreeTypeConfig.h"

namespace ax {
namespace {

// These are absolute system paths, so the tests fail on a machine where the fonts are not
// installed there.
const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// A bitmap-only face: 1-bit glyphs whose rows are padded, from xfonts-base.
const std::string kMonoStrike = "/usr/share/fonts/X11/misc/10x20.pcf.gz";

// The cast is unchecked and holds only for textures made while the fixture's RecordingDeviceScope
// is active.
test::RecordingTexture* gpu(Texture2D* texture)
{
    return static_cast<test::RecordingTexture*>(texture->getBackendTexture());
}

class FontFreeTypeTest : public testing::Test {
protected:
    void SetUp() override
    {
        Image::setCapabilityOverride(&capabilities);
        director = Director::getInstance();
    }

    void TearDown() override
    {
        // Cached atlases and pooled objects are let go before FreeType is shut down, the order the
        // director uses as well. The override is reset last because it points to a fixture member.
        FontAtlasCache::purgeCachedData();
        PoolManager::getInstance()->getCurrentPool()->clear();
        FontFreeType::shutdownFreeType();
        Director::destroyInstance();
        Image::setCapabilityOverride(nullptr);
    }

    // Asks the cache, so equal arguments within one test give the same atlas. The result is not
    // retained: a caller that needs it beyond a purge must retain it first.
    FontAtlas* atlas(float size, int32_t outline = 0, bool distanceField = false, std::string path = kDejaVu)
    {
        FreeTypeConfig config;
        config.fontFilePath = std::move(path);
        config.fontSize = size;
        config.outlineSize = outline;
        config.distanceFieldEnabled = distanceField;
        return FontAtlasCache::atlasForFreeType(config);
    }

    // Distance field atlases are told apart by faceSize, not fontSize, so the size has to be set
    // there. Without it, each size would end in the same cache entry.
    FontAtlas* distanceFieldAtlas(int32_t faceSize)
    {
        FreeTypeConfig config;
        config.fontFilePath = kDejaVu;
        config.distanceFieldEnabled = true;
        config.faceSize = faceSize;
        config.preloadGlyphs = GlyphPreload::Dynamic;
        return FontAtlasCache::atlasForFreeType(config);
    }

    Image::GpuCapabilities capabilities;
    test::RecordingDeviceScope device;
    test::LogCapture log;
    Director* director = nullptr;
};

TEST_F(FontFreeTypeTest, FirstGlyphOfAFreshAtlasLandsAtOneOne)
{
    FontAtlas* fresh = atlas(24);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->getFontName(), "DejaVuSans.ttf");
    EXPECT_EQ(fresh->getPagePixelFormat(), backend::PixelFormat::R8);
    ASSERT_TRUE(fresh->prepareLetterDefinitions(U"H"));
    // The return value tells whether the text held letters not handled before. 'H' is known by
    // now, and repeating it changes nothing.
    EXPECT_FALSE(fresh->prepareLetterDefinitions(U"HH"));

    FontLetterDefinition h;
    ASSERT_TRUE(fresh->getLetterDefinitionForChar(U'H', h));
    // The rectangle begins at the page corner while the first lit pixel is at (1, 1), so it
    // includes a border of one pixel around the bitmap.
    EXPECT_EQ(h.U, 0.0f);
    EXPECT_EQ(h.V, 0.0f);
    EXPECT_EQ(h.textureID, 0);
    EXPECT_GT(h.xAdvance, 0);
    const uint8_t* page = fresh->getPageBuffer();
    ASSERT_NE(page, nullptr);
    const int32_t w = FontAtlas::kPageWidth;
    // The scan finds the first lit row and the smallest lit column. firstRow is set once, since
    // rows run downwards; firstColumn starts at the page width so that any lit pixel lowers it.
    int32_t firstRow = -1;
    int32_t firstColumn = w;
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x)
            if (page[y * w + x]) {
                firstRow = firstRow < 0 ? y : firstRow;
                firstColumn = std::min(firstColumn, x);
            }
    // "H" fills its bitmap's first row and column, which start one pixel in.
    EXPECT_EQ(firstRow, 1);
    EXPECT_EQ(firstColumn, 1);
    ASSERT_NE(fresh->getTexture(0), nullptr);

    FontLetterDefinition space;
    // A blank glyph has nothing to draw but still needs a definition, because its advance moves
    // the pen.
    ASSERT_TRUE(fresh->prepareLetterDefinitions(U" "));
    ASSERT_TRUE(fresh->getLetterDefinitionForChar(U' ', space));
    EXPECT_EQ(space.width, 0.0f);
    EXPECT_GT(space.xAdvance, 0);
}

TEST_F(FontFreeTypeTest, FullPageMovesOnToTextureOne)
{
    FontAtlas* big = atlas(72);
    ASSERT_NE(big, nullptr);
    std::u32string text;
    // 0x21 to 0x17E is 350 codes, enough at size 72 to overflow the first page.
    for (char32_t c = 0x21; c < 0x17F; ++c)
        text += c;
    ASSERT_TRUE(big->prepareLetterDefinitions(text));
    EXPECT_GE(big->getCurrentPage(), 1);
    ASSERT_NE(big->getTexture(1), nullptr);
    bool onPageOne = false;
    for (char32_t c : text) {
        FontLetterDefinition definition;
        // Codes without a definition are skipped. For those on the second page the bottom edge
        // must stay within the page height.
        if (big->getLetterDefinitionForChar(c, definition) && definition.textureID == 1) {
            onPageOne = true;
            EXPECT_LE(definition.V + definition.height, float(FontAtlas::kPageHeight));
        }
    }
    EXPECT_TRUE(onPageOne);
}

TEST_F(FontFreeTypeTest, OutlineMakesTwoChannelPages)
{
    FontAtlas* plain = atlas(24);
    FontAtlas* outlined = atlas(24, 2);
    ASSERT_TRUE(plain && outlined);
    EXPECT_NE(plain, outlined);
    EXPECT_EQ(outlined->getPagePixelFormat(), backend::PixelFormat::RG8);
    // An outline of 2 widens the line above and below, 2 + 2 = 4.
    EXPECT_EQ(outlined->getLineHeight(), plain->getLineHeight() + 4.0f);
    ASSERT_TRUE(outlined->prepareLetterDefinitions(U"O"));
    const uint8_t* page = outlined->getPageBuffer();
    bool outlineOnly = false;
    bool glyph = false;
    // Pages here hold two bytes a pixel, the outline first and the glyph second. A pixel with a
    // strong first byte and an empty second one belongs to the outline alone. The first 64 rows
    // are enough to hold one letter of this size.
    for (int32_t i = 0; i < 64 * FontAtlas::kPageWidth; ++i) {
        outlineOnly |= page[2 * i] > 200 && page[2 * i + 1] == 0;
        glyph |= page[2 * i + 1] > 200;
    }
    EXPECT_TRUE(outlineOnly);
    EXPECT_TRUE(glyph);
    FontLetterDefinition plainO;
    FontLetterDefinition outlinedO;
    ASSERT_TRUE(plain->prepareLetterDefinitions(U"O"));
    ASSERT_TRUE(plain->getLetterDefinitionForChar(U'O', plainO));
    ASSERT_TRUE(outlined->getLetterDefinitionForChar(U'O', outlinedO));
    // Two pixels on each side would make 4; the bound of 3 leaves one pixel of slack.
    EXPECT_GE(outlinedO.width, plainO.width + 3.0f);
}

TEST_F(FontFreeTypeTest, DistanceFieldGlyphsCarryTheirSpread)
{
    FontAtlas* plain = atlas(32);
    // fontSize may be 0 here because a distance field takes its size from faceSize, left at its
    // default.
    FontAtlas* field = atlas(0, 0, true);
    ASSERT_TRUE(plain && field);
    ASSERT_TRUE(plain->prepareLetterDefinitions(U"A "));
    ASSERT_TRUE(field->prepareLetterDefinitions(U"A "));
    FontLetterDefinition a;
    FontLetterDefinition fieldA;
    ASSERT_TRUE(plain->getLetterDefinitionForChar(U'A', a));
    ASSERT_TRUE(field->getLetterDefinitionForChar(U'A', fieldA));
    // The spread surrounds the letter on both sides, so 12 more in width means at least 6 on each.
    EXPECT_GE(fieldA.width, a.width + 12.0f);
    FontLetterDefinition space;
    EXPECT_TRUE(field->getLetterDefinitionForChar(U' ', space));
}

TEST_F(FontFreeTypeTest, CacheKeysAndRetryOfAFileThatFailed)
{
    FreeTypeConfig config;
    config.fontFilePath = kDejaVu;
    config.fontSize = 20.7f;
    config.outlineSize = 1;
    // The key is the truncated size, the outline and the path: 20.7 becomes 20.
    EXPECT_EQ(FontAtlasCache::freeTypeKey(config), "20 1 " + kDejaVu);
    // The size is truncated before it is scaled: 20.7 at scale 2 is 40, not 41.
    EXPECT_EQ(FontAtlasCache::freeTypeKey(config, 2.0f), "40 1 " + kDejaVu);
    config.distanceFieldEnabled = true;
    config.faceSize = 32;
    // The distance field key leaves out font size and outline, although both are still set in the
    // config. Only the face size is scaled, 32 * 2 = 64.
    EXPECT_EQ(FontAtlasCache::freeTypeKey(config), "df 32 " + kDejaVu);
    EXPECT_EQ(FontAtlasCache::freeTypeKey(config, 2.0f), "df 64 " + kDejaVu);

    test::TempDirectory dir;
    const std::string late = dir / "late.ttf";
    // The same key is asked for three times: with no file, with a file that is no font, and with a
    // real one. Had either failure been stored, the last request would return null too.
    EXPECT_EQ(atlas(16, 0, false, late), nullptr);
    dir.writeFile("late.ttf", "not a font");
    EXPECT_EQ(atlas(16, 0, false, late), nullptr);
    // copy_file reports an error when its target exists and no overwrite option is given, so the
    // bad file has to go first.
    std::filesystem::remove(late);
    std::filesystem::copy_file(kDejaVu, late);
    EXPECT_NE(atlas(16, 0, false, late), nullptr);
}

TEST_F(FontFreeTypeTest, PurgeWhileInUseSendsPurgeThenReset)
{
    FontAtlas* held = atlas(24);
    ASSERT_NE(held, nullptr);
    // This reference keeps the atlas alive through the purge, which gives up the one held by the
    // cache; the count falls from 2 to 1.
    held->retain();
    ASSERT_TRUE(held->prepareLetterDefinitions(U"abc"));
    std::vector<std::pair<std::string, void*>> events;
    auto* dispatcher = director->getEventDispatcher();
    dispatcher->setEnabled(true);
    for (const char* name : {"__ax_PURGE_FONTATLAS", "__ax_RESET_FONTATLAS"})
        dispatcher->addCustomEventListener(name, [&events, name](EventCustom* event) {
            events.emplace_back(name, event->getUserData());
        });
    FontAtlasCache::purgeCachedData();
    ASSERT_EQ(events.size(), 2u);
    // Both events carry the atlas itself as user data, so a listener can tell whether the one it
    // uses is affected. The purge event has to come first.
    EXPECT_EQ(events[0], std::make_pair(std::string("__ax_PURGE_FONTATLAS"), static_cast<void*>(held)));
    EXPECT_EQ(events[1], std::make_pair(std::string("__ax_RESET_FONTATLAS"), static_cast<void*>(held)));
    EXPECT_EQ(held->getReferenceCount(), 1u);
    EXPECT_EQ(held->getTextures().size(), 1u);
    EXPECT_NE(held->getTexture(0), nullptr);
    FontLetterDefinition a;
    // The reset left one page and no letters, so 'a' must be prepared again before it can be
    // looked up.
    EXPECT_FALSE(held->getLetterDefinitionForChar(U'a', a));
    EXPECT_TRUE(held->prepareLetterDefinitions(U"a"));
    held->release();
    // The listeners hold a reference to the local events vector. TearDown purges the cache again,
    // so they must be gone before this function returns.
    dispatcher->removeCustomEventListeners("__ax_PURGE_FONTATLAS");
    dispatcher->removeCustomEventListeners("__ax_RESET_FONTATLAS");
}

TEST_F(FontFreeTypeTest, DistanceFieldBandsStayInsideTheirPageAtEverySize)
{
    for (int32_t size = 11; size <= 95; ++size) {
        FontAtlas* field = distanceFieldAtlas(size);
        ASSERT_NE(field, nullptr);
        // Accented letters rise above the line height, so a page's last line reaches past its end;
        // the band of that line is uploaded when the atlas moves on to the next page.
        for (char32_t c = 0xC0; c < 0x250 && field->getCurrentPage() < 1; c += 8) {
            // Letters go in batches of eight so that the loop ends soon after page 1 is reached.
            // At most 400 letters, U+00C0 to U+024F, are offered, and the assertion below fails if
            // they do not fill a page.
            std::u32string letters;
            for (char32_t l = c; l < c + 8; ++l)
                letters += l;
            field->prepareLetterDefinitions(letters);
        }
        ASSERT_EQ(field->getCurrentPage(), 1) << size;
        Texture2D* first = field->getTexture(0);
        // The device counts writes beyond the texture; the loop after it checks the lower edge of
        // each recorded upload on its own.
        EXPECT_EQ(gpu(first)->outOfBoundsSubUploads, 0u) << "size " << size;
        for (const auto& upload : gpu(first)->uploads)
            EXPECT_LE(upload.y + upload.height, size_t(FontAtlas::kPageHeight)) << "size " << size;
        // Drops this size's atlas before the next is made. Nothing retained it, so neither field
        // nor first may be used after this.
        FontAtlasCache::purgeCachedData();
    }
}

TEST_F(FontFreeTypeTest, AGlyphLargerThanAPageIsLeftOutWithItsLine)
{
    FontAtlas* huge = atlas(600);
    ASSERT_NE(huge, nullptr);
    // Leaving out 'W' must not stop the rest of the text: '.' is still placed, and no second page
    // is started for the glyph that could not fit.
    EXPECT_TRUE(huge->prepareLetterDefinitions(U"W."));
    FontLetterDefinition w;
    EXPECT_FALSE(huge->getLetterDefinitionForChar(U'W', w));
    EXPECT_TRUE(log.contains("[FontAtlas] glyph U+0057 of DejaVuSans.ttf is larger than a page"));
    FontLetterDefinition dot;
    EXPECT_TRUE(huge->getLetterDefinitionForChar(U'.', dot));
    EXPECT_EQ(huge->getTextures().size(), 1u);
}

// The work a glyph takes shows in its rendered size: a distance field adds its spread on each side, an
// outline its width. A glyph larger than a page gets neither, only the size FreeType gave it plainly.
TEST_F(FontFreeTypeTest, ADistanceFieldOrOutlinedGlyphLargerThanAPageIsLeftOutWithItsLineUnworked)
{
    // This font has neither outline nor distance field and supplies the reference size for both
    // cases below.
    FontFreeType* plain = FontFreeType::create(kDejaVu, 1200, GlyphPreload::Dynamic, {}, false, 0);
    ASSERT_NE(plain, nullptr);
    int32_t plainWidth = 0;
    int32_t plainHeight = 0;
    float rect[4];
    int32_t advance = 0;
    plain->renderGlyphForChar(U'W', plainWidth, plainHeight, rect, advance);
    // The test means something only if the plain letter already exceeds the page width.
    ASSERT_GT(plainWidth, FontAtlas::kPageWidth);

    struct Case {
        const char* name;
        bool distanceField;
        float outline;
    };
    const Case cases[] = {{"distance field", true, 0}, {"outline", false, 2}};
    for (const Case& c : cases) {
        // The two kinds take their size from different fields, faceSize and fontSize, hence the
        // two helpers.
        FontAtlas* huge = c.distanceField ? distanceFieldAtlas(1200) : atlas(1200, int32_t(c.outline));
        ASSERT_NE(huge, nullptr) << c.name;
        // Both cases produce the same message, so the first one's must be cleared or it would
        // satisfy the check for the second.
        log.clear();
        // True even though the only letter was left out: the result does not promise that a
        // definition exists.
        EXPECT_TRUE(huge->prepareLetterDefinitions(U"W")) << c.name;
        FontLetterDefinition w;
        EXPECT_FALSE(huge->getLetterDefinitionForChar(U'W', w)) << c.name;
        EXPECT_TRUE(log.contains("[FontAtlas] glyph U+0057 of DejaVuSans.ttf is larger than a page")) << c.name;

        // A separate font is asked directly, as the atlas does not reveal the size of a glyph it
        // left out.
        FontFreeType* font = FontFreeType::create(kDejaVu, 1200, GlyphPreload::Dynamic, {}, c.distanceField, c.outline);
        ASSERT_NE(font, nullptr) << c.name;
        int32_t width = 0;
        int32_t height = 0;
        const uint8_t* bitmap = font->renderGlyphForChar(U'W', width, height, rect, advance);
        // The bitmap is null but width and height are still filled in, which lets a caller see
        // that the glyph is too large. An outline of 2, had it been applied, would have made both
        // larger than the plain ones.
        EXPECT_EQ(bitmap, nullptr) << c.name;
        EXPECT_EQ(width, plainWidth) << c.name;
        EXPECT_EQ(height, plainHeight) << c.name;
    }
}

TEST_F(FontFreeTypeTest, MonoStrikeGlyphsFollowTheirPitchAndAreExpandedToFullCoverage)
{
    FontAtlas* strike = atlas(20, 0, false, kMonoStrike);
    ASSERT_NE(strike, nullptr);
    ASSERT_TRUE(strike->prepareLetterDefinitions(U"H"));
    FontLetterDefinition h;
    ASSERT_TRUE(strike->getLetterDefinitionForChar(U'H', h));
    const uint8_t* page = strike->getPageBuffer();
    const int32_t w = FontAtlas::kPageWidth;
    size_t covered = 0;
    std::vector<int32_t> columnCounts(size_t(h.width), 0);
    for (int32_t y = 0; y < int32_t(h.height); ++y)
        for (int32_t x = 0; x < int32_t(h.width); ++x) {
            // U and V are the glyph's corner within the page, so they are added to x and y. The
            // page has one byte a pixel, and a 1-bit source can give only 0 or 0xFF.
            const uint8_t value = page[(int32_t(h.V) + y) * w + int32_t(h.U) + x];
            EXPECT_TRUE(value == 0 || value == 0xFF) << x << "," << y << ": " << int(value);
            covered += value == 0xFF;
            columnCounts[size_t(x)] += value == 0xFF;
        }
    EXPECT_GT(covered, 20u);
    // An H is its own mirror image: two stems joined by a bar.
    const auto first = std::find_if(columnCounts.begin(), columnCounts.end(), [](int32_t n) { return n > 0; });
    // Searching from the back, last.base() points one past the last lit column, so first to
    // last.base() is the letter without its empty margins.
    const auto last = std::find_if(columnCounts.rbegin(), columnCounts.rend(), [](int32_t n) { return n > 0; });
    ASSERT_NE(first, columnCounts.end());
    // Compares the lit pixels per column with the same list reversed; counts such as 12, 2, 2, 12
    // would pass. Rows read with the wrong pitch would shift against each other and upset this
    // symmetry.
    EXPECT_TRUE(std::equal(first, last.base(), std::reverse_iterator(last.base())));
    // The outermost lit column is a stem, so it must be lit over at least 10 rows.
    EXPECT_GE(*first, 10);
}

TEST_F(FontFreeTypeTest, AFontRebuiltAtThePurgeOutlivesTheFreeTypeShutdown)
{
    FontAtlas* held = atlas(24);
    ASSERT_NE(held, nullptr);
    // Kept through the purge so that the old atlas and the rebuilt one exist side by side.
    held->retain();
    // The director's order: purge (the label asks for its atlas again), then shut FreeType down.
    FontAtlasCache::purgeCachedData();
    FontAtlas* rebuilt = atlas(24);
    ASSERT_NE(rebuilt, nullptr);
    rebuilt->retain();
    // The rebuilt atlas still holds its font at this point. Rendering and kerning below must work,
    // so the shutdown may not pull the library from under a living font.
    FontFreeType::shutdownFreeType();

    ASSERT_TRUE(rebuilt->prepareLetterDefinitions(U"AVg"));
    FontLetterDefinition v;
    EXPECT_TRUE(rebuilt->getLetterDefinitionForChar(U'V', v));
    int32_t letters = 0;
    // Only the number of entries is checked, one for each letter; the kerning values depend on the
    // font.
    std::unique_ptr<int32_t[]> kernings(rebuilt->getFont()->getHorizontalKernings(U"AV", letters));
    EXPECT_EQ(letters, 2);
    // A font made after the shutdown stands on a new library.
    FontAtlas* fresh = atlas(30);
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(fresh->prepareLetterDefinitions(U"A"));
    // These give back the references taken above. The cache still holds rebuilt until TearDown,
    // but it let go of held at the purge, so held must not be touched after its release.
    rebuilt->release();
    held->release();
}

}
}
