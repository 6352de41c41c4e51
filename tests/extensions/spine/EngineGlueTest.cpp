/*
 * Runs the engine side of the spine runtime against a temporary folder and a recording device:
 * atlas and skeleton files are read through FileUtils, page images come from the texture cache,
 * and the samplers set on them can be read back. A test writes its files first, then loads the
 * atlas with the fixture's texture loader and looks at the pages. The atlas holds the texture
 * references, and the loader must outlive it, which it does as a fixture member.
 */
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "base/Director.h"
#include "platform/FileUtils.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"
#include "spine/EngineAtlasAttachmentLoader.h"
#include "spine/EngineTextureLoader.h"
#include "SkeletonNodeFixture.h"
#include "spine/runtime/Atlas.h"
#include "spine/runtime/RegionAttachment.h"
#include "spine/runtime/SkeletonData.h"
#include "spine/runtime/SkeletonJson.h"
#include "spine/runtime/Skin.h"
#include "spine/runtime/SpineExtension.h"
#include "support/PngWriter.h"
#include "support/TempDirectory.h"

namespace spine::test {
namespace {

using ax::backend::SamplerAddressMode;
using ax::backend::SamplerFilter;

// Skeleton files and atlases found through the engine's file service, their images through the texture
// cache, on a recording device.
class EngineGlueTest : public ax::test::SceneGraphFixture {
protected:
    void SetUp() override
    {
        // The device has to exist before the base fixture starts, and TearDown drops it last, so
        // that textures are made and released while it is still there.
        device = std::make_unique<ax::test::RecordingDeviceScope>();
        SceneGraphFixture::SetUp();
        ax::FileUtils::getInstance()->addSearchPath(folder.path(), true);
    }
    void TearDown() override
    {
        SceneGraphFixture::TearDown();
        // Its path cache still points into this test's folder.
        ax::FileUtils::destroyInstance();
        device.reset();
    }

    const ax::backend::SamplerDescriptor& lastSampler(const AtlasPage& page) const
    {
        // The page keeps its texture as an untyped pointer, so the casts are right only for pages
        // filled by EngineTextureLoader on the recording device. The page needs a texture, and
        // that texture at least one sampler update, before this is called; the last update is the
        // one in force.
        auto* texture = static_cast<ax::Texture2D*>(page.texture);
        auto* gpu = static_cast<ax::test::RecordingTexture*>(texture->getBackendTexture());
        return gpu->samplerUpdates.back();
    }

    ax::test::TempDirectory folder;
    std::unique_ptr<ax::test::RecordingDeviceScope> device;
    EngineTextureLoader textureLoader;
};

TEST_F(EngineGlueTest, AtlasPagesGetTheirImagesFromTheTextureCacheWithFiltersAndWrapsMapped)
{
    struct Case {
        const char* filter;
        const char* repeat;
        SamplerFilter min, mag;
        SamplerAddressMode s, t;
    };
    const Case cases[] = {
        {"Nearest, Linear", "none", SamplerFilter::NEAREST, SamplerFilter::LINEAR, SamplerAddressMode::CLAMP_TO_EDGE,
         SamplerAddressMode::CLAMP_TO_EDGE},
        // No mipmaps are made, so mipmapped filters fall back to their base filter.
        {"MipMapLinearLinear, MipMapNearestNearest", "x", SamplerFilter::LINEAR, SamplerFilter::NEAREST,
         SamplerAddressMode::REPEAT, SamplerAddressMode::CLAMP_TO_EDGE},
        {"MipMapLinearNearest, MipMap", "y", SamplerFilter::NEAREST, SamplerFilter::LINEAR,
         SamplerAddressMode::CLAMP_TO_EDGE, SamplerAddressMode::REPEAT},
        {"MipMapNearestLinear, Nearest", "xy", SamplerFilter::LINEAR, SamplerFilter::NEAREST, SamplerAddressMode::REPEAT,
         SamplerAddressMode::REPEAT},
    };
    std::string text;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string image = "page" + std::to_string(i) + ".png";
        // The image is 8 + i wide while the atlas text says 8 for every page. The width check
        // below, 11 for the last page, therefore shows that a page takes its size from the loaded
        // image.
        folder.writeFile("chars/" + image, ax::test::solidRgbaPng(8 + i, 4, 255, 255, 255, 255));
        // The leading blank line ends the previous page's regions; without it the image name would
        // read as one more region.
        text += "\n" + image + "\nsize: 8, 4\nfilter: " + cases[i].filter + "\nrepeat: " + cases[i].repeat +
                "\nregion" + std::to_string(i) + "\n  bounds: 0, 0, 4, 4\n";
    }
    folder.writeFile("chars/pages.atlas", text);

    // A name relative to the search path: the atlas file and its images are found through the file service.
    std::unique_ptr<Atlas> atlas(Atlas::createFromFile("chars/pages.atlas", &textureLoader));
    ASSERT_TRUE(atlas);
    ASSERT_EQ(atlas->getPages().size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const AtlasPage& page = *atlas->getPages()[i];
        ASSERT_NE(page.texture, nullptr) << i;
        EXPECT_EQ(page.width, int(8 + i)) << i;
        EXPECT_EQ(page.height, 4) << i;
        const ax::backend::SamplerDescriptor& sampler = lastSampler(page);
        EXPECT_EQ(sampler.minFilter, cases[i].min) << i;
        EXPECT_EQ(sampler.magFilter, cases[i].mag) << i;
        EXPECT_EQ(sampler.sAddressMode, cases[i].s) << i;
        EXPECT_EQ(sampler.tAddressMode, cases[i].t) << i;
    }
}

TEST_F(EngineGlueTest, APageSharesACachedTextureAndItsAtlasHoldsExactlyOneReference)
{
    folder.writeFile("white.png", ax::test::solidRgbaPng(4, 4, 255, 255, 255, 255));
    folder.writeFile("a.atlas", nodeAtlasText());
    ax::Texture2D* cached = director->getTextureCache()->addImage("white.png");
    ASSERT_NE(cached, nullptr);
    // Taken as a baseline, because the cache already holds the texture. The atlas file is opened
    // by full path and the image was cached under a relative name, and both must lead to the same
    // texture.
    const uint32_t before = cached->getReferenceCount();

    auto* atlas = Atlas::createFromFile(folder / "a.atlas", &textureLoader);
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(atlas->getPages()[0]->texture, cached);
    EXPECT_EQ(cached->getReferenceCount(), before + 1);
    delete atlas;
    EXPECT_EQ(cached->getReferenceCount(), before);
}

TEST_F(EngineGlueTest, PagesWithoutALoadableImageKeepNoTextureAndTheirNamesStayInsideTheAtlasFolder)
{
    folder.writeFile("chars/inside.png", ax::test::solidRgbaPng(4, 4, 255, 255, 255, 255));
    // Beside the atlas's folder, so only a name climbing out of it could reach it.
    folder.writeFile("outside.png", ax::test::solidRgbaPng(4, 4, 255, 255, 255, 255));
    folder.writeFile("chars/broken.png", "not an image");
    folder.writeFile("chars/pages.atlas", "inside.png\nsize: 4, 4\n\n../outside.png\nsize: 4, 4\n\n"
                                          "missing.png\nsize: 4, 4\n\nbroken.png\nsize: 4, 4\n");
    ax::test::LogCapture log;
    std::unique_ptr<Atlas> atlas(Atlas::createFromFile(folder / "chars/pages.atlas", &textureLoader));
    // A page without an image does not fail the atlas: all four pages stay, and the texture
    // pointer tells them apart. The outside image is a valid one, so its null comes from the
    // refusal logged below.
    ASSERT_TRUE(atlas);
    ASSERT_EQ(atlas->getPages().size(), 4u);
    EXPECT_NE(atlas->getPages()[0]->texture, nullptr);
    for (size_t i = 1; i < 4; ++i)
        EXPECT_EQ(atlas->getPages()[i]->texture, nullptr) << atlas->getPages()[i]->name;
    EXPECT_TRUE(log.contains("[EngineTextureLoader] Refused atlas page image '../outside.png'"));
}

TEST_F(EngineGlueTest, SkeletonFilesAreReadThroughTheSearchPathsAndEmptyFilesReadAsMissing)
{
    folder.writeFile("skeletons/node.json", nodeSkeletonJson());
    folder.writeFile("skeletons/empty.json", "");
    folder.writeFile("white.png", ax::test::solidRgbaPng(4, 4, 255, 255, 255, 255));
    folder.writeFile("node.atlas", nodeAtlasText());

    // Declared before the attachment loader and the skeleton data, so it goes away last; the
    // data's attachments point to regions and pages it owns.
    std::unique_ptr<Atlas> atlas(Atlas::createFromFile("node.atlas", &textureLoader));
    ASSERT_TRUE(atlas);
    EngineAtlasAttachmentLoader loader(atlas.get());
    SkeletonJson json(&loader);
    std::unique_ptr<SkeletonData> data(json.readSkeletonDataFile("skeletons/node.json"));
    ASSERT_TRUE(data) << json.getError();
    auto* square = static_cast<RegionAttachment*>(data->getDefaultSkin()->getAttachment(0, "square"));
    ASSERT_NE(square, nullptr);
    EXPECT_EQ(square->getRegion()->page->texture, atlas->getPages()[0]->texture);

    // A marker value: a failed read, for an empty file as for a missing one, must leave the length
    // as it was.
    int length = 1234;
    EXPECT_EQ(SpineExtension::getInstance().readFile("skeletons/empty.json", &length), nullptr);
    EXPECT_EQ(SpineExtension::getInstance().readFile("skeletons/none.json", &length), nullptr);
    EXPECT_EQ(length, 1234);
    char* bytes = SpineExtension::getInstance().readFile("skeletons/node.json", &length);
    ASSERT_NE(bytes, nullptr);
    // The length bounds the comparison, as nothing here promises a terminator. The buffer belongs
    // to the caller and goes back through the extension that handed it out.
    EXPECT_EQ(std::string(bytes, size_t(length)), nodeSkeletonJson());
    SpineExtension::getInstance().free(bytes);
}

}
}
