/*
 * Exercises fonts cut from an image as a regular grid of equal cells, where a character's code
 * minus the first code picks the cell. Atlases are requested from the cache in three ways: by a
 * property list naming the image and grid, by an image file with explicit sizes, or by an existing
 * texture. The tests check cell positions, the keys for each kind of request, and which grids are
 * refused. Images are generated as needed, so that their sizes give exact cell counts.
 */
#include <climits>
#include <string>

#include <gtest/gtest.h>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include "base/AutoreleasePool.h"
#include "base/Director.h"
#include "base/PoolManager.h"
#include "renderer/Image.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"
#include "support/LogCapture.h"
#include "support/RecordingDevice.h"
#include "support/TempDirectory.h"
#include "ui/fonts/FontAtlas.h"
#include "ui/fonts/FontAtlasCache.h"
#include "ui/fonts/FontCharMap.h"

namespace ax {
namespace {

// Builds the list by plain concatenation without XML escaping, so textureName must not contain
// characters such as '&' or '<'.
std::string charMapPlist(const std::string& textureName, int32_t itemWidth, int32_t itemHeight, int32_t firstChar)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>textureFilename</key><string>" + textureName + "</string>"
           "<key>itemWidth</key><integer>" + std::to_string(itemWidth) + "</integer>"
           "<key>itemHeight</key><integer>" + std::to_string(itemHeight) + "</integer>"
           "<key>firstChar</key><integer>" + std::to_string(firstChar) + "</integer>"
           "</dict></plist>\n";
}

class FontCharMapTest : public testing::Test {
protected:
    void SetUp() override
    {
        Image::setCapabilityOverride(&capabilities);
        Director::getInstance();
        // The list written below names the image without a directory, because the name is looked
        // up beside the list itself.
        writeImage("res/fonts/digits.png", 120, 32);
        dir.writeFile("res/fonts/digits.plist", charMapPlist("digits.png", 12, 32, 46));
    }

    void TearDown() override
    {
        // Atlases are dropped and the pool is cleared while the director still exists. The
        // capability override goes last, but before the member it points to is destroyed.
        FontAtlasCache::purgeCachedData();
        PoolManager::getInstance()->getCurrentPool()->clear();
        Director::destroyInstance();
        Image::setCapabilityOverride(nullptr);
    }

    void writeImage(const std::string& name, int32_t width, int32_t height) const
    {
        // stbi_write_png does not create directories, so an empty file is written first to bring
        // the parent path into being; the image then overwrites it.
        dir.writeFile(name, "");
        const std::string pixels(size_t(width * height * 4), '\x40');
        ASSERT_TRUE(stbi_write_png((dir / name).c_str(), width, height, 4, pixels.data(), width * 4));
    }

    Image::GpuCapabilities capabilities;
    test::RecordingDeviceScope device;
    test::LogCapture log;
    test::TempDirectory dir;
};

TEST_F(FontCharMapTest, PlistNamesAnImageBesideItAndTheGridRunsFromTheFirstCode)
{
    const std::string plist = dir / "res/fonts/digits.plist";
    FontAtlas* atlas = FontAtlasCache::atlasForCharMapPlist(plist);
    ASSERT_NE(atlas, nullptr);
    // An atlas from a list is stored under the path of the list alone, since the grid values come
    // from that file.
    EXPECT_EQ(FontAtlasCache::findAtlas(plist), atlas);
    ASSERT_NE(atlas->getTexture(0), nullptr);
    EXPECT_EQ(atlas->getTexture(0)->getFilePath(), dir / "res/fonts/digits.png");
    EXPECT_EQ(atlas->getLineHeight(), 32.0f);
    EXPECT_EQ(atlas->getFont()->getMaxGlyphHeight(), 0);

    // 120 x 32 pixels in cells of 12 x 32: ten cells, '.' (46) to '7' (55).
    FontLetterDefinition definition;
    // '-' is 45, one below the first code, and '8' is 56, one past the last cell.
    EXPECT_FALSE(atlas->getLetterDefinitionForChar(U'-', definition));
    EXPECT_FALSE(atlas->getLetterDefinitionForChar(U'8', definition));
    ASSERT_TRUE(atlas->getLetterDefinitionForChar(U'7', definition));
    // '7' is 55, so its cell is 55 - 46 = 9 and starts at 9 * 12 = 108.
    EXPECT_EQ(definition.U, 108.0f);
    EXPECT_EQ(definition.V, 0.0f);
    EXPECT_EQ(definition.width, 12.0f);
    EXPECT_EQ(definition.height, 32.0f);
    EXPECT_EQ(definition.xAdvance, 12);
    EXPECT_EQ(definition.textureID, 0);
    ASSERT_TRUE(atlas->getLetterDefinitionForChar(U'.', definition));
    EXPECT_EQ(definition.U, 0.0f);
}

TEST_F(FontCharMapTest, CellsAreNumberedRowByRowFromTheTop)
{
    writeImage("grid.png", 20, 30);
    // 20 x 30 pixels in cells of 10 x 10 make two columns and three rows, 'a' to 'f'. 'd' is cell
    // 3, in column 1 of row 1, hence U and V of 10; 'f' is cell 5, in row 2.
    FontAtlas* atlas = FontAtlasCache::atlasForCharMapFile(dir / "grid.png", 10, 10, 'a');
    ASSERT_NE(atlas, nullptr);
    FontLetterDefinition definition;
    ASSERT_TRUE(atlas->getLetterDefinitionForChar(U'd', definition));
    EXPECT_EQ(definition.U, 10.0f);
    EXPECT_EQ(definition.V, 10.0f);
    ASSERT_TRUE(atlas->getLetterDefinitionForChar(U'f', definition));
    EXPECT_EQ(definition.V, 20.0f);
    EXPECT_FALSE(atlas->getLetterDefinitionForChar(U'g', definition));

    // A first code at the top of the range wraps round instead of overflowing.
    FontAtlas* top = FontAtlasCache::atlasForCharMapFile(dir / "grid.png", 10, 10, INT32_MAX);
    ASSERT_NE(top, nullptr);
    // 0x7FFFFFFF + 5 is 0x80000004 when counted unsigned, so this is cell 5, the last of the grid,
    // with V at 20.
    EXPECT_TRUE(top->getLetterDefinitionForChar(char32_t(0x80000004u), definition));
    EXPECT_EQ(definition.V, 20.0f);
}

TEST_F(FontCharMapTest, KeysOfFileAndTextureRequests)
{
    const std::string image = dir / "res/fonts/digits.png";
    FontAtlas* byFile = FontAtlasCache::atlasForCharMapFile(image, 12, 32, 46);
    ASSERT_NE(byFile, nullptr);
    // The key holds cell width, cell height, first code and path, so starting at 48 instead of 46
    // yields a separate atlas for the same image.
    EXPECT_EQ(FontAtlasCache::findAtlas("12 32 46 " + image), byFile);
    EXPECT_EQ(FontAtlasCache::atlasForCharMapFile(image, 12, 32, 46), byFile);
    EXPECT_NE(FontAtlasCache::atlasForCharMapFile(image, 12, 32, 48), byFile);

    // The texture is borrowed from the first atlas, which the cache keeps alive for the rest of
    // the test.
    Texture2D* texture = byFile->getTexture(0);
    ASSERT_NE(texture->getBackendTexture(), nullptr);
    // Texture requests are keyed by the decimal address of the backend texture. They therefore get
    // their own atlas even when a file request has already loaded the same image.
    const std::string key = "name:" + std::to_string(reinterpret_cast<uintptr_t>(texture->getBackendTexture())) +
                            "_12_32_46";
    EXPECT_EQ(FontAtlasCache::charMapTextureKey(texture, 12, 32, 46), key);
    FontAtlas* byTexture = FontAtlasCache::atlasForCharMapTexture(texture, 12, 32, 46);
    ASSERT_NE(byTexture, nullptr);
    EXPECT_EQ(FontAtlasCache::findAtlas(key), byTexture);
    EXPECT_EQ(FontAtlasCache::atlasForCharMapTexture(texture, 12, 32, 46), byTexture);
    EXPECT_EQ(FontAtlasCache::atlasForCharMapTexture(nullptr, 12, 32, 46), nullptr);
}

TEST_F(FontCharMapTest, ItemSizesThatAreNotPositiveAreRefused)
{
    const std::string image = dir / "res/fonts/digits.png";
    // Each case breaks one dimension, by zero or by a negative value, while the other stays valid,
    // so both checks are needed to pass.
    struct Case {
        int32_t width;
        int32_t height;
    } cases[] = {{0, 32}, {12, 0}, {-12, 32}, {12, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        EXPECT_EQ(FontCharMap::createWithFile(image, c.width, c.height, 46), nullptr);
        EXPECT_EQ(FontAtlasCache::atlasForCharMapFile(image, c.width, c.height, 46), nullptr);
    }
    // A list without the grid keys reads them as 0.
    dir.writeFile("res/fonts/nogrid.plist",
                  "<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><dict><key>textureFilename</key>"
                  "<string>digits.png</string></dict></plist>\n");
    EXPECT_EQ(FontAtlasCache::atlasForCharMapPlist(dir / "res/fonts/nogrid.plist"), nullptr);
    // The log gathers messages from the whole test, so this shows that at least one refusal was
    // reported, not that each was.
    EXPECT_TRUE(log.contains("[FontCharMap]"));
}

TEST_F(FontCharMapTest, GridsOfMoreCellsThanTheLimitAreRefused)
{
    // 256 x 256 pixels: 65536 cells of 1 x 1 are the most a grid may have, 2 x 1 cells on 512 x 256 too.
    writeImage("square.png", 256, 256);
    writeImage("wide.png", 512, 256);
    writeImage("wider.png", 513, 256);
    // Partial cells are dropped: 513 pixels in cells of 2 give 256 columns, and 256 x 256 = 65536
    // is still allowed. Cells of 1 x 2 on the same image give 513 x 128 = 65664, which is refused.
    // 512 x 256 cells of 1 x 1 are 131072, twice the limit.
    struct Case {
        const char* image;
        int32_t width;
        int32_t height;
        bool made;
    } cases[] = {{"square.png", 1, 1, true}, {"wide.png", 2, 1, true}, {"wide.png", 1, 1, false},
                 {"wider.png", 2, 1, true}, {"wider.png", 1, 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.image << " " << c.width << "x" << c.height);
        // Cleared for each case, or the message of an earlier refusal would count against a grid
        // that was made.
        log.clear();
        FontAtlas* atlas = FontAtlasCache::atlasForCharMapFile(dir / c.image, c.width, c.height, 0);
        EXPECT_EQ(atlas != nullptr, c.made);
        EXPECT_EQ(log.contains("cells"), !c.made);
    }
    // The same limit has to hold when the grid comes from a list: 512 x 256 cells again.
    dir.writeFile("tiny-cells.plist", charMapPlist("wide.png", 1, 1, 32));
    EXPECT_EQ(FontAtlasCache::atlasForCharMapPlist(dir / "tiny-cells.plist"), nullptr);
}

TEST_F(FontCharMapTest, MissingImagesGiveNoFontAndAreTriedAgain)
{
    dir.writeFile("res/late.plist", charMapPlist("late.png", 12, 32, 46));
    EXPECT_EQ(FontAtlasCache::atlasForCharMapPlist(dir / "res/late.plist"), nullptr);
    EXPECT_EQ(FontAtlasCache::atlasForCharMapFile(dir / "missing.png", 12, 32, 46), nullptr);
    // Once the image exists the same list must work, so the failed request may not have been
    // remembered. 24 x 32 pixels hold two cells.
    writeImage("res/late.png", 24, 32);
    EXPECT_NE(FontAtlasCache::atlasForCharMapPlist(dir / "res/late.plist"), nullptr);
}

TEST_F(FontCharMapTest, CharacterMapsHaveNoKerning)
{
    FontCharMap* font = FontCharMap::createWithFile(dir / "res/fonts/digits.png", 12, 32, 46);
    ASSERT_NE(font, nullptr);
    int32_t count = -1;
    // Null with a count of 0 is the answer even for text that is not empty, so callers have to
    // test the pointer before reading entries.
    EXPECT_EQ(font->getHorizontalKernings(U"0123", count), nullptr);
    EXPECT_EQ(count, 0);
}

}
}
