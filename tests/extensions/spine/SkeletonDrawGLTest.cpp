/*
 * Compares pixels of rendered frames with expected colours, for both the one-colour and the
 * two-colour drawing path. SetUp writes a page image, an atlas and a skeleton to a folder, loads
 * them back and puts a node into the scene; each test then adjusts the node or its data, draws a
 * frame and probes single pixels. One probe table serves both paths, so they have to agree.
 */
#include <memory>

#include <gtest/gtest.h>

#include "base/AutoreleasePool.h"
#include "base/PoolManager.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"
#include "spine/EngineAtlasAttachmentLoader.h"
#include "spine/EngineTextureLoader.h"
#include "spine/SkeletonAnimation.h"
#include "spine/SkeletonBatch.h"
#include "spine/SkeletonTwoColorBatch.h"
#include "spine/runtime/Atlas.h"
#include "spine/runtime/SkeletonData.h"
#include "spine/runtime/SkeletonJson.h"
#include "spine/runtime/SlotData.h"
#include "spine/runtime/Skeleton.h"
#include "support/GLSceneFixture.h"
#include "support/PngWriter.h"
#include "SkeletonNodeFixture.h"

namespace spine::test {
namespace {

using ax::test::Pixel;

// The node skeleton loaded from files through the file service and texture cache, drawn by the director
// into a hidden window's ES 3 context and read back.
class SkeletonDrawGLTest : public ax::test::GLSceneFixture {
protected:
    void SetUp() override
    {
        GLSceneFixture::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be
        // checked here before going on.
        if (HasFatalFailure())
            return;
        folder.writeFile("white.png", ax::test::solidRgbaPng(4, 4, 255, 255, 255, 255));
        folder.writeFile("node.atlas", nodeAtlasText());
        folder.writeFile("node.json", nodeSkeletonJson());
        atlas.reset(Atlas::createFromFile("node.atlas", &textureLoader));
        ASSERT_TRUE(atlas);
        EngineAtlasAttachmentLoader loader(atlas.get());
        SkeletonJson json(&loader);
        data.reset(json.readSkeletonDataFile("node.json"));
        ASSERT_TRUE(data) << json.getError();
        node = SkeletonAnimation::createWithData(data.get());
        node->retain();
        scene->addChild(node);
    }
    void TearDown() override
    {
        // TearDown also runs after a SetUp that stopped early, when there is no node yet.
        if (node)
            node->release();
        // Drops the references the autorelease pool still holds now, not after the data and atlas
        // are gone.
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        SkeletonBatch::destroyInstance();
        SkeletonTwoColorBatch::destroyInstance();
        data.reset();
        atlas.reset();
        GLSceneFixture::TearDown();
    }

    static void expectRgbNear(const Pixel& actual, const Pixel& expected, const char* where)
    {
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(actual[c], expected[c], 1) << where << " channel " << c;
    }

    // Declared before the atlas, which is given its address, so that it is destroyed after it.
    EngineTextureLoader textureLoader;
    std::unique_ptr<Atlas> atlas;
    std::unique_ptr<SkeletonData> data;
    SkeletonAnimation* node = nullptr;
};

// Positions are in the skeleton's own coordinates. The white square spans x 28..52 and the clip
// starts at 40, so x = 34 must stay black while x = 46 is white.
struct Probe {
    const char* where;
    int x, y;
    Pixel rgb;
};

// Slot colours on the white page, the half-transparent slot blended as premultiplied, and the clip.
constexpr Probe kProbes[] = {
    {"red slot", 12, 12, {255, 0, 0, 255}},
    {"half-transparent green slot over black", 32, 12, {0, 128, 0, 255}},
    {"yellow mesh", 8, 40, {255, 255, 0, 255}},
    {"clipped-away part of the white square", 34, 44, {0, 0, 0, 255}},
    {"part of the white square inside the clip", 46, 44, {255, 255, 255, 255}},
    {"nothing drawn", 60, 4, {0, 0, 0, 255}},
};

TEST_F(SkeletonDrawGLTest, APosedSkeletonDrawsItsSlotColoursBlendAndClipping)
{
    drawFrame();
    for (const Probe& probe : kProbes)
        expectRgbNear(pixelAt(probe.x, probe.y), probe.rgb, probe.where);
    EXPECT_EQ(SkeletonBatch::getInstance()->getNextFreeCommand(), 0u) << "the frame's end handed the pools back";
}

TEST_F(SkeletonDrawGLTest, TheTwoColourProgramDrawsTheSameSlots)
{
    // No slot has a dark colour here, so the expected pixels are those of the one-colour path.
    node->setTwoColorTint(true);
    drawFrame();
    for (const Probe& probe : kProbes)
        expectRgbNear(pixelAt(probe.x, probe.y), probe.rgb, probe.where);
}

TEST_F(SkeletonDrawGLTest, TheDarkColourOfATwoColourSlotFillsWhatTheTexelLeavesBelowFullBrightness)
{
    // A mid-grey page: the light colour tints half of it, the dark colour fills the other half.
    folder.writeFile("grey.png", ax::test::solidRgbaPng(4, 4, 128, 128, 128, 255));
    ax::Texture2D* grey = director->getTextureCache()->addImage("grey.png");
    ASSERT_NE(grey, nullptr);
    grey->retain();
    AtlasPage& page = *atlas->getPages()[0];
    // The old texture goes back through the loader before the assignment below overwrites the only
    // pointer the page has to it.
    textureLoader.unload(page.texture);
    page.texture = grey;
    SlotData& red = *data->findSlot("red");
    red.setHasDarkColor(true);
    red.getDarkColor().set(0, 0, 1, 1);
    // The dark colour was set on the slot's setup data; the existing slot takes it over only with
    // this reset.
    node->getSkeleton()->setSlotsToSetupPose();
    node->setTwoColorTint(true);
    drawFrame();
    // The texel is 128 of 255: red light gives 128, and the blue dark fills the remaining 255 -
    // 128 = 127.
    expectRgbNear(pixelAt(12, 12), {128, 0, 127, 255}, "red light over a blue dark");
    // The green slot has no dark colour: black fills nothing.
    expectRgbNear(pixelAt(32, 12), {0, 64, 0, 255}, "half-transparent green over black");
}

TEST_F(SkeletonDrawGLTest, AnAnimatedBoneMovesItsSlotOnScreen)
{
    // "run" holds the red slot's bone at 30 degrees, turning the square about the origin.
    node->setAnimation(0, "run", true);
    // No explicit update is made: the frame has to apply the animation as well as draw.
    drawFrame();
    // Turning the centre (12, 12) by 30 degrees moves it to about (4.4, 16.4), so (6, 18) lies
    // well inside the turned square.
    expectRgbNear(pixelAt(6, 18), {255, 0, 0, 255}, "turned red square");
    // Inside the unturned square, which spans 4..20 both ways, but outside the turned one.
    expectRgbNear(pixelAt(19, 6), {0, 0, 0, 255}, "where the square was");
}

}
}
