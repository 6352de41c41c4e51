/*
 * Checks the cache of named sprite frames together with the plist loader that fills it. Tests load
 * sheets from the fixture folder, or build plist text with formatThreeSheet() and feed it in
 * through loadContent(), and then look frames up by name. A frame that already exists keeps its
 * name, so loops that reuse one frame name empty the cache between rounds. The cache, director and
 * file utilities are shared by the whole process, which is why TearDown resets them. The string
 * parsers are tested at the end without a fixture.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "2d/sprites/PlistSpriteSheetLoader.h"
#include "2d/sprites/SpriteFrame.h"
#include "2d/sprites/SpriteFrameCache.h"
#include "base/AutoreleasePool.h"
#include "base/Data.h"
#include "base/Director.h"
#include "base/PoolManager.h"
#include "platform/FileUtils.h"
#include "renderer/Image.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"
#include "support/LogCapture.h"
#include "support/RecordingDevice.h"

namespace {

using ax::PlistSpriteSheetLoader;
using ax::Rect;
using ax::SpriteFrame;
using ax::SpriteFrameCache;

// Images are decoded for a GPU of known limits instead of asking GL.
class ScopedSoftwareGpu {
public:
    // Image receives a pointer to this object's own member, so the object must live as long as
    // images are decoded; the destructor takes the pointer back.
    ScopedSoftwareGpu()
    {
        capabilities.maxTextureSize = 4096;
        ax::Image::setCapabilityOverride(&capabilities);
    }
    ~ScopedSoftwareGpu() { ax::Image::setCapabilityOverride(nullptr); }

private:
    ax::Image::GpuCapabilities capabilities;
};

class SpriteFrameCacheTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The second argument puts the fixture folder ahead of the other search paths, so short
        // names such as plain.plist are found there first.
        ax::FileUtils::getInstance()->addSearchPath(KELVOR_SHEET_FIXTURES, true);
        cache = SpriteFrameCache::getInstance();
    }

    // Goes from users to owners: the cache drops its frames, the pool drops autoreleased objects,
    // and the director, whose texture cache the tests load through, goes last.
    void TearDown() override
    {
        SpriteFrameCache::destroyInstance();
        // Remembered file lookups would otherwise outlive the search path they were made with.
        ax::FileUtils::getInstance()->purgeCachedEntries();
        ax::FileUtils::getInstance()->setSearchPaths({});
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        ax::Director::destroyInstance();
    }

    // Replaces the cache with a new one and fetches its pointer again, since the old pointer is
    // dead. Frames taken from the old cache must not be used afterwards unless they were retained.
    void emptyCache()
    {
        SpriteFrameCache::destroyInstance();
        cache = SpriteFrameCache::getInstance();
    }

    // Gives null when the sheet didn't register the frame, so a failed load shows up in the
    // caller's check. Loading the same sheet again for another of its frames is fine.
    SpriteFrame* load(const char* sheet, const char* frameName)
    {
        cache->addSpriteFramesWithFile(sheet);
        return cache->findFrame(frameName);
    }

    // Members are destroyed in reverse order, so the GPU limits stay set until the recording
    // device and the log capture are gone.
    ScopedSoftwareGpu gpu;
    ax::test::RecordingDeviceScope device;
    ax::test::LogCapture log;
    SpriteFrameCache* cache = nullptr;
};

TEST_F(SpriteFrameCacheTest, EachFormatGivesItsRectsRotationOffsetsAndSizes)
{
    struct Case {
        const char* sheet;
        const char* frame;
        Rect rect;
        bool rotated;
        ax::Vec2 offset;
        ax::Size untrimmed;
    };
    // Values are rect, rotation, offset and untrimmed size. The frame unsized.png gets an
    // untrimmed size of zero, and the log line checked after the loop comes from its absent
    // original size. The sheet noext is found by a name without an extension.
    const Case cases[] = {
        {"plain.plist", "zero.png", {1, 2, 3, 4}, false, {0.5f, -1}, {5, 6}},
        {"plain.plist", "unsized.png", {0, 0, 8, 8}, false, {0, 0}, {0, 0}},
        {"noext", "noext-frame", {0, 0, 2, 2}, false, {0, 0}, {2, 2}},
        // Format 1 never rotates, whatever the key says.
        {"one.plist", "one.png", {5, 6, 7, 8}, false, {1, 1}, {9, 10}},
        {"two.plist", "two.png", {2, 4, 30, 40}, true, {1, -2}, {34, 46}},
        {"two.plist", "upright.png", {0, 0, 4, 4}, false, {0, 0}, {4, 4}},
        // Only the origin of a format-3 texture rect counts; the size is the sprite size.
        {"three.plist", "poly.png", {10, 12, 10, 10}, false, {2, 3}, {14, 10}},
        {"three.plist", "rotated.png", {20, 30, 8, 6}, true, {0, 0}, {8, 6}},
        {"sub/nested.plist", "nested.png", {0, 0, 4, 4}, false, {0, 0}, {4, 4}},
    };
    for (const Case& c : cases) {
        // Adds the frame's name to failure messages, which would otherwise not tell the rows
        // apart.
        SCOPED_TRACE(c.frame);
        SpriteFrame* frame = load(c.sheet, c.frame);
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->getRectInPixels(), c.rect);
        EXPECT_EQ(frame->isRotated(), c.rotated);
        EXPECT_EQ(frame->getOffset(), c.offset);
        EXPECT_EQ(frame->getUntrimmedSize(), c.untrimmed);
        // Frames carry the last name they were registered under (an alias when they have any).
        EXPECT_EQ(cache->findFrame(frame->getName()), frame);
        ASSERT_NE(frame->getTexture(), nullptr);
        EXPECT_TRUE(cache->isSpriteSheetLoaded(c.sheet));
    }
    EXPECT_TRUE(log.contains("originalWidth/Height not found"));
}

TEST_F(SpriteFrameCacheTest, TheTextureComesFromTheSheetFolderWithItsPixelFormat)
{
    ax::TextureCache* textures = ax::Director::getInstance()->getTextureCache();
    SpriteFrame* nested = load("sub/nested.plist", "nested.png");
    SpriteFrame* plain = load("plain.plist", "zero.png");
    SpriteFrame* three = load("three.plist", "poly.png");
    SpriteFrame* two = load("two.plist", "two.png");
    // Stops the test before a null frame is used in the checks below.
    ASSERT_TRUE(nested && plain && two && three);
    // The texture is looked for beside its sheet: sub/nested.plist takes sub/atlas.png and not the
    // atlas.png of the folder above.
    EXPECT_EQ(textures->getTextureFilePath(nested->getTexture()), std::string(KELVOR_SHEET_FIXTURES) + "sub/atlas.png");
    EXPECT_EQ(textures->getTextureFilePath(plain->getTexture()), std::string(KELVOR_SHEET_FIXTURES) + "plain.png");
    EXPECT_EQ(two->getTexture()->getPixelFormat(), ax::backend::PixelFormat::RGB5A1);
    // A pixel format belongs to the sheet that asks for it; three.plist gets the same one as
    // plain.plist although two.plist differs.
    EXPECT_EQ(three->getTexture()->getPixelFormat(), plain->getTexture()->getPixelFormat());
    EXPECT_NE(three->getTexture()->getPixelFormat(), ax::backend::PixelFormat::RGB5A1);
}

TEST_F(SpriteFrameCacheTest, TextureNamesOutsideTheSheetFolderAreRefused)
{
    for (const char* sheet : {"sub/climbs.plist", "absolute.plist"}) {
        SCOPED_TRACE(sheet);
        // Cleared in each round, so the message found below must come from the current sheet.
        log.clear();
        cache->addSpriteFramesWithFile(sheet);
        EXPECT_FALSE(cache->isSpriteSheetLoaded(sheet));
        EXPECT_TRUE(log.contains("outside the sheet's folder"));
    }
    // A refused texture refuses the sheet as a whole: no frame is registered without an image.
    EXPECT_EQ(cache->findFrame("climbs.png"), nullptr);
    EXPECT_EQ(cache->findFrame("absolute.png"), nullptr);
}

TEST_F(SpriteFrameCacheTest, AliasesRegisterOnceAndPointAtTheirFrame)
{
    SpriteFrame* frame = load("three.plist", "poly.png");
    ASSERT_NE(frame, nullptr);
    // An alias leads to the same frame object, not to a copy.
    EXPECT_EQ(cache->findFrame("a"), frame);
    EXPECT_EQ(cache->findFrame("b"), frame);
    int warnings = 0;
    // The comparison adds one for each matching line. Exactly one is expected: the repeated alias
    // is reported and the first entry stays.
    for (const std::string& line : log.texts())
        warnings += line.find("an alias with name a already exists") != std::string::npos;
    EXPECT_EQ(warnings, 1);
}

TEST_F(SpriteFrameCacheTest, PolygonsAndAnchorsOfFormatThree)
{
    SpriteFrame* frame = load("three.plist", "poly.png");
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(frame->hasPolygonInfo());
    const auto& mesh = frame->getPolygonInfo().getTriangles();
    // These fatal checks keep the loop below inside the vertex and index arrays.
    ASSERT_EQ(mesh.vertCount, 3u);
    ASSERT_EQ(mesh.indexCount, 3u);
    // Columns are x, y, u and v. The frame starts at (10, 12) in a 64 x 64 atlas, so its left edge
    // has u = 10 / 64. Positions count upwards and texture rows downwards: y = 10 goes with row
    // 12, and y = 0 with row 12 + 10 = 22.
    const float expected[3][4] = {{0, 10, 10 / 64.0f, 12 / 64.0f},
                                  {10, 10, 20 / 64.0f, 12 / 64.0f},
                                  {10, 0, 20 / 64.0f, 22 / 64.0f}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(mesh.verts[i].position.x, expected[i][0]);
        EXPECT_EQ(mesh.verts[i].position.y, expected[i][1]);
        EXPECT_FLOAT_EQ(mesh.verts[i].texCoord.u, expected[i][2]);
        EXPECT_FLOAT_EQ(mesh.verts[i].texCoord.v, expected[i][3]);
        EXPECT_EQ(mesh.indices[i], i);
    }
    // The polygon's rect spans the untrimmed size of 14 x 10, not the trimmed 10 x 10.
    EXPECT_EQ(frame->getPolygonInfo().rect, (Rect{0, 0, 14, 10}));
    ASSERT_TRUE(frame->hasAnchorPoint());
    EXPECT_EQ(frame->getAnchorPoint(), (ax::Vec2{0.25f, 0.75f}));
    // A frame without an anchor reports that it has none, so a caller can tell this apart from an
    // anchor at zero.
    EXPECT_FALSE(cache->findFrame("rotated.png")->hasAnchorPoint());
}

TEST_F(SpriteFrameCacheTest, ABrokenPolygonKeepsTheRectFrame)
{
    // An index beyond the three vertices, and an atlas without a size.
    for (const auto& [sheet, name] : {std::pair{"three.plist", "beyond.png"}, std::pair{"nosize.plist", "nosize.png"}}) {
        SCOPED_TRACE(name);
        SpriteFrame* frame = load(sheet, name);
        ASSERT_NE(frame, nullptr);
        // A bad polygon costs the frame only its mesh; it can still be drawn as a rectangle.
        EXPECT_FALSE(frame->hasPolygonInfo());
        EXPECT_EQ(frame->getRectInPixels(), (Rect{0, 0, 4, 4}));
    }
    EXPECT_TRUE(log.contains("broken polygon"));
}

// A format-3 sheet holding one frame "f.png" of four pixels whose keys follow the given ones.
std::string formatThreeSheet(const std::string& frameKeys, const std::string& framesValue = "")
{
    // A given framesValue replaces the whole value of the frames key, and frameKeys is then
    // ignored.
    const std::string frames = framesValue.empty() ? "<dict><key>f.png</key><dict>"
                                                     "<key>textureRect</key><string>{{0,0},{4,4}}</string>"
                                                     "<key>spriteSize</key><string>{4,4}</string>"
                                                     "<key>spriteSourceSize</key><string>{4,4}</string>" +
                                                         frameKeys + "</dict></dict>"
                                                   : framesValue;
    // The atlas size is part of the text because a polygon can't be built without it, as the
    // nosize.plist case shows.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>frames</key>" + frames +
           "<key>metadata</key><dict><key>format</key><integer>3</integer><key>size</key><string>{64,64}</string>"
           "</dict></dict></plist>";
}

// Feeds plist text to the loader as if it were file content, with atlas.png as its texture. The
// fatal check leaves just this helper, so callers still have to check the frame they look up.
void loadContent(SpriteFrameCache& cache, const std::string& plist)
{
    ax::Texture2D* texture = ax::Director::getInstance()->getTextureCache()->addImage("atlas.png");
    ASSERT_NE(texture, nullptr);
    ax::Data content;
    // The text is copied as raw bytes with its exact length, without a closing zero.
    content.copy(reinterpret_cast<const uint8_t*>(plist.data()), int64_t(plist.size()));
    PlistSpriteSheetLoader loader;
    loader.loadFromContent(content, texture, cache);
}

TEST_F(SpriteFrameCacheTest, OnlyWholeTrianglesMakeAPolygon)
{
    // Three corners of the 4 x 4 frame, with the same numbers for positions and texture
    // coordinates, so the triangles key alone decides the outcome.
    const std::string vertices = "<key>vertices</key><string>0 0 4 0 4 4</string>"
                                 "<key>verticesUV</key><string>0 0 4 0 4 4</string>";
    // Three and six indices make whole triangles. Two and four leave a remainder, an empty or
    // absent list gives none, and an integer is not a list at all.
    const std::pair<const char*, bool> cases[] = {
        {"<key>triangles</key><string>0 1 2</string>", true},
        {"<key>triangles</key><string>0 1 2 2 1 0</string>", true},
        {"<key>triangles</key><string></string>", false},
        {"", false},
        {"<key>triangles</key><string>0 1</string>", false},
        {"<key>triangles</key><string>0 1 2 0</string>", false},
        {"<key>triangles</key><integer>0</integer>", false},
    };
    for (const auto& [triangles, whole] : cases) {
        SCOPED_TRACE(triangles);
        log.clear();
        loadContent(*cache, formatThreeSheet(vertices + triangles));
        SpriteFrame* frame = cache->findFrame("f.png");
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->hasPolygonInfo(), whole);
        EXPECT_EQ(frame->getRectInPixels(), (Rect{0, 0, 4, 4}));
        // Vertices without triangles count as broken too, so the message appears even when the key
        // is absent.
        EXPECT_EQ(log.contains("broken polygon"), !whole);
        // All rows use the name f.png; without this the next sheet would find it taken and the old
        // frame would be checked again.
        emptyCache();
    }
}

TEST_F(SpriteFrameCacheTest, WrongKindsOfValuesAreSkipped)
{
    struct Case {
        const char* name;
        std::string plist;
        bool frameLoads;
    };
    // The first three rows spoil the frames value or the frame itself, so nothing is registered.
    // The others spoil an optional key, which is dropped while the frame still loads.
    const std::vector<Case> cases{
        {"frames as a string", formatThreeSheet("", "<string>f.png</string>"), false},
        {"frames as an array", formatThreeSheet("", "<array><string>f.png</string></array>"), false},
        {"a frame as an integer", formatThreeSheet("", "<dict><key>f.png</key><integer>3</integer></dict>"), false},
        {"aliases as a string", formatThreeSheet("<key>aliases</key><string>x</string>"), true},
        {"aliases that are no strings",
         formatThreeSheet("<key>aliases</key><array><integer>7</integer><dict/><array/><true/><real>1.5</real>"
                          "<string>ok</string></array>"),
         true},
        {"a rect as a number", formatThreeSheet("<key>anchor</key><integer>1</integer>"), true},
        {"vertices as a dictionary",
         formatThreeSheet("<key>vertices</key><dict/><key>verticesUV</key><array/>"
                          "<key>triangles</key><string>0 1 2</string>"),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        loadContent(*cache, c.plist);
        SpriteFrame* frame = cache->findFrame("f.png");
        EXPECT_EQ(frame != nullptr, c.frameLoads);
        // The null test comes first because the first three rows have no frame to ask.
        EXPECT_FALSE(frame && frame->hasPolygonInfo());
        // No value that is not a string names a frame, not even the empty name.
        for (const char* name : {"", "7", "1.5", "true", "x"})
            EXPECT_EQ(cache->findFrame(name), nullptr) << name;
        // The one real string in the mixed array still becomes an alias, so bad neighbours don't
        // spoil a good entry. The cast to std::string compares the text and not the pointers.
        EXPECT_EQ(cache->findFrame("ok"), c.name == std::string("aliases that are no strings") ? frame : nullptr);
        emptyCache();
    }
}

TEST_F(SpriteFrameCacheTest, WhenASheetCountsAsLoaded)
{
    cache->addSpriteFramesWithFile("one.plist");
    EXPECT_TRUE(cache->isSpriteSheetLoaded("one.plist"));
    // A second load skips every frame but finds the record and marks it full again.
    cache->addSpriteFramesWithFile("one.plist");
    EXPECT_TRUE(cache->isSpriteSheetLoaded("one.plist"));

    // The first sheet keeps a shared name; the second counts only its own frame.
    SpriteFrame* first = cache->findFrame("one.png");
    cache->addSpriteFramesWithFile("shared.plist");
    EXPECT_EQ(cache->findFrame("one.png"), first);
    EXPECT_TRUE(cache->isSpriteSheetLoaded("shared.plist"));
    // Removes the one frame this sheet counts as its own. It then counts as unused, while
    // one.plist keeps its record although both sheets list one.png.
    cache->eraseFrame(std::string_view("shared-own.png"));
    EXPECT_FALSE(cache->isSpriteSheetInUse("shared.plist"));
    EXPECT_TRUE(cache->isSpriteSheetLoaded("one.plist"));

    // The result tells whether a frame was removed: true the first time, false once the name is
    // gone. Losing a frame also ends the sheet's loaded state.
    EXPECT_TRUE(cache->eraseFrame(std::string_view("one.png")));
    EXPECT_FALSE(cache->isSpriteSheetLoaded("one.plist"));
    EXPECT_FALSE(cache->eraseFrame(std::string_view("one.png")));

    for (const char* sheet : {"nowhere.plist", "missing-texture.plist", "future.plist"}) {
        SCOPED_TRACE(sheet);
        cache->addSpriteFramesWithFile(sheet);
        EXPECT_FALSE(cache->isSpriteSheetLoaded(sheet));
    }
    EXPECT_TRUE(log.contains("SpriteFrameCache: can not find nowhere.plist"));
    // The failed sheets must leave no frames behind, either.
    EXPECT_EQ(cache->findFrame("future.png"), nullptr);
    EXPECT_EQ(cache->findFrame("lost.png"), nullptr);

    cache->addSpriteFramesWithFile("two.plist", 2);
    EXPECT_EQ(cache->findFrame("two.png"), nullptr);
}

TEST_F(SpriteFrameCacheTest, AFrameOutlivesItsRemovalWhileRetainedAndANewCacheIsEmpty)
{
    SpriteFrame* frame = load("one.plist", "one.png");
    ASSERT_NE(frame, nullptr);
    // The cache drops its own reference when it erases the frame, so this one keeps the frame
    // readable until the release below.
    frame->retain();
    cache->eraseFrame(std::string_view("one.png"));
    EXPECT_EQ(frame->getRectInPixels(), (Rect{5, 6, 7, 8}));
    frame->release();

    cache->addSpriteFramesWithFile("two.plist");
    SpriteFrameCache::destroyInstance();
    cache = SpriteFrameCache::getInstance();
    EXPECT_EQ(cache->findFrame("two.png"), nullptr);
    // The record of loaded sheets went with the old cache, so the same sheet registers its frames
    // again and is not taken for loaded.
    cache->addSpriteFramesWithFile("two.plist");
    EXPECT_NE(cache->findFrame("two.png"), nullptr);
}

TEST_F(SpriteFrameCacheTest, ContentIsRegisteredUnderItsOwnSheetName)
{
    ax::Data content = ax::FileUtils::getInstance()->getDataFromFile("two.plist");
    ax::Texture2D* texture = ax::Director::getInstance()->getTextureCache()->addImage("atlas.png");
    ASSERT_NE(texture, nullptr);
    PlistSpriteSheetLoader loader;
    loader.loadFromContent(content, texture, *cache);
    // The texture passed in is used, whichever image the plist itself names.
    EXPECT_EQ(cache->findFrame("two.png")->getTexture(), texture);
    // Content carries no file name, so it is recorded under this fixed one.
    EXPECT_TRUE(cache->isSpriteSheetLoaded("by#addSpriteFramesWithFileContent()"));
}

TEST(PlistSpriteSheetLoader, PointAndRectStrings)
{
    // Spaces around the numbers are accepted. Anything but exactly two numbers within braces gives
    // the zero point: "{3,}" does not become (3, 0).
    const std::pair<const char*, ax::Vec2> points[] = {
        {"{ 3 , 4 }", {3, 4}}, {"{3,4,5}", {}}, {"{3}", {}}, {"{}", {}}, {"3,4", {}}, {"{3,}", {}}, {"", {}},
        {"{1.5,-2}", {1.5f, -2}},
    };
    for (const auto& [text, point] : points) {
        SCOPED_TRACE(text);
        EXPECT_EQ(PlistSpriteSheetLoader::pointFromString(text), point);
    }
    // The outer braces, the comma between the pairs and both numbers of each pair are required.
    // One fault gives the zero rect, so "{{1,2},{3}}" does not keep its valid origin.
    const std::pair<const char*, Rect> rects[] = {
        {"{{1,2},{3,4}}", {1, 2, 3, 4}}, {"{{1,2},{3,4}", {}}, {"", {}}, {"{{1,2}{3,4}}", {}},
        {"{{1,2},{3}}", {}},
    };
    for (const auto& [text, rect] : rects) {
        SCOPED_TRACE(text);
        EXPECT_EQ(PlistSpriteSheetLoader::rectFromString(text), rect);
    }
}

}
