/*
 * Checks how atlas text becomes pages and regions, first from the characters.atlas fixture and
 * then from short texts written inline. The file route goes through a recording loader, whose
 * lists show which textures were asked for and given back, while the direct parsing tests pass no
 * loader and look at the parsed values alone. Failing input has to give null and leave a log line.
 */
#include <memory>

#include <gtest/gtest.h>

#include "SpineFixtures.h"
#include "spine/runtime/Atlas.h"
#include "support/LogCapture.h"

namespace spine::test {
namespace {

TEST(Atlas, ReadsPagesWithTheirSettingsAndLoadsEachPageTextureBesideTheFile)
{
    RecordingTextureLoader loader;
    std::unique_ptr<Atlas> atlas(Atlas::createFromFile(fixturePath("characters.atlas"), &loader));
    ASSERT_TRUE(atlas);
    ASSERT_EQ(atlas->getPages().size(), 2u);

    const AtlasPage& first = *atlas->getPages()[0];
    EXPECT_EQ(first.name, "characters.png");
    EXPECT_EQ(first.width, 256);
    EXPECT_EQ(first.height, 128);
    EXPECT_EQ(first.format, Format::RGBA8888);
    EXPECT_EQ(first.minFilter, TextureFilter::Nearest);
    EXPECT_EQ(first.magFilter, TextureFilter::Linear);
    EXPECT_EQ(first.uWrap, TextureWrap::Repeat);
    EXPECT_EQ(first.vWrap, TextureWrap::ClampToEdge);
    EXPECT_TRUE(first.pma);

    const AtlasPage& second = *atlas->getPages()[1];
    EXPECT_EQ(second.format, Format::RGBA4444);
    EXPECT_EQ(second.minFilter, TextureFilter::MipMapLinearLinear);
    EXPECT_EQ(second.uWrap, TextureWrap::Repeat);
    EXPECT_EQ(second.vWrap, TextureWrap::Repeat);
    EXPECT_FALSE(second.pma);

    EXPECT_EQ(loader.loadedPaths, (std::vector<std::string>{fixturePath("characters.png"), fixturePath("skin.png")}));
    // Copied out first because both page references dangle once the atlas is reset. Unloading has
    // to follow page order for the comparison to hold.
    std::vector<void*> textures{first.texture, second.texture};
    atlas.reset();
    EXPECT_EQ(loader.unloaded, textures);
}

TEST(Atlas, RegionsGetBoundsOffsetsAndTextureCoordinatesOnTheirPage)
{
    std::unique_ptr<Atlas> atlas(Atlas::create(readFixture("characters.atlas"), "", nullptr, false));
    ASSERT_TRUE(atlas);
    ASSERT_EQ(atlas->getRegions().size(), 4u);

    const AtlasRegion* head = atlas->findRegion("head");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->page, atlas->getPages()[0].get());
    EXPECT_EQ(head->width, 64);
    EXPECT_EQ(head->height, 32);
    EXPECT_EQ(head->offsetX, 8);
    EXPECT_EQ(head->offsetY, 4);
    EXPECT_EQ(head->originalWidth, 80);
    EXPECT_EQ(head->originalHeight, 40);
    // The region is 64 by 32 on a 256 by 128 page, so with its corner at the origin u2 is 64 / 256
    // and v2 is 32 / 128, both 0.25.
    EXPECT_FLOAT_EQ(head->u2, 0.25f);
    EXPECT_FLOAT_EQ(head->v2, 0.25f);

    // A turned region covers its height across the page and its width down it.
    const AtlasRegion* torso = atlas->findRegion("torso");
    ASSERT_TRUE(torso);
    EXPECT_EQ(torso->degrees, 90);
    EXPECT_EQ(torso->originalWidth, 32);
    // Across the 256 wide page, 0.25 to 0.5 is pixels 64 to 128, and down the 128 high page, 0 to
    // 0.25 is 32 pixels, so the upright region is 32 wide and 64 high.
    EXPECT_FLOAT_EQ(torso->u, 0.25f);
    EXPECT_FLOAT_EQ(torso->u2, 0.5f);
    EXPECT_FLOAT_EQ(torso->v, 0.0f);
    EXPECT_FLOAT_EQ(torso->v2, 0.25f);

    EXPECT_EQ(atlas->findRegion("mesh-skin")->page, atlas->getPages()[1].get());
    EXPECT_EQ(atlas->findRegion("missing"), nullptr);
}

TEST(Atlas, OlderKeysReadLikeTheCurrentOnes)
{
    // Both texts describe the same turned region: xy and size fold into bounds, offset and orig
    // into offsets with the offset pair first, and rotate: true means 90. With the height of 20
    // lying across the page, u2 is (2 + 20) / 100 = 0.22 and v2 is (4 + 10) / 50 = 0.28.
    const char* older = "page.png\nsize: 100,50\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n"
                        "arm\n  rotate: true\n  xy: 2, 4\n  size: 10, 20\n  orig: 12, 22\n  offset: 1, 1\n  index: -1\n";
    const char* current = "page.png\nsize: 100,50\nfilter: Linear,Linear\n"
                          "arm\n  bounds: 2, 4, 10, 20\n  offsets: 1, 1, 12, 22\n  rotate: 90\n";
    std::unique_ptr<Atlas> a(Atlas::create(older, "", nullptr, false));
    std::unique_ptr<Atlas> b(Atlas::create(current, "", nullptr, false));
    ASSERT_TRUE(a && b);
    const AtlasRegion& x = *a->getRegions()[0];
    const AtlasRegion& y = *b->getRegions()[0];
    EXPECT_EQ(x.degrees, y.degrees);
    EXPECT_EQ(x.x, y.x);
    EXPECT_EQ(x.height, y.height);
    EXPECT_EQ(x.originalWidth, y.originalWidth);
    EXPECT_EQ(x.offsetY, y.offsetY);
    EXPECT_FLOAT_EQ(x.u2, y.u2);
    EXPECT_FLOAT_EQ(x.v2, y.v2);
    EXPECT_EQ(a->getPages()[0]->uWrap, TextureWrap::ClampToEdge);
}

TEST(Atlas, MalformedTextLogsAndGivesNull)
{
    const char* cases[] = {
        "",
        "\n\n",
        "page.png\nsize: wide, tall\n",
        "page.png\nsize: -4, 4\n",
        "page.png\nsize: 4, 4\nr\n  bounds: 1, 2, 3\n",
        "page.png\nsize: 4, 4\nr\n  bounds: 1, 2, 3, x\n",
        "page.png\nsize: 4, 4\nr\n  rotate: 45\n",
        "page.png\nsize: 4, 4\nr\n  bounds: 0, 0, -1, 2\n",
        "page.png\nsize: 4, 4\nr\n  offsets: 1, 2\n",
        "page.png\nsize: 4, 4\nr\n  split: 1, 2, z, 4\n",
    };
    for (const char* text : cases) {
        // Made afresh per case, so the count of one below belongs to this text alone: the parser
        // must stop at the first error, not log a chain of them.
        ax::test::LogCapture log;
        EXPECT_EQ(Atlas::create(text, "", nullptr, false), nullptr) << text;
        EXPECT_EQ(log.texts().size(), 1u) << text;
        EXPECT_TRUE(log.contains("[Atlas]")) << text;
    }
}

TEST(Atlas, MissingFileLogsAndGivesNull)
{
    ax::test::LogCapture log;
    RecordingTextureLoader loader;
    EXPECT_EQ(Atlas::createFromFile(fixturePath("no-such.atlas"), &loader), nullptr);
    EXPECT_TRUE(log.contains("Cannot read atlas file"));
    EXPECT_TRUE(loader.loadedPaths.empty());
}

}
}
