#include <gtest/gtest.h>

#include "base/Director.h"
#include "base/Scene.h"
#include "support/GLSceneFixture.h"
#include "ui/LabelAtlas.h"

namespace ax::test {
namespace {

// The statistics lines drawn by a director frame into a hidden window's ES 3 context.
class DirectorStatsGLTest : public GLSceneFixture {
protected:
    static int brightness(int x, int y)
    {
        const Pixel pixel = pixelAt(x, y);
        return (pixel[0] + pixel[1] + pixel[2]) / 3;
    }
};

TEST_F(DirectorStatsGLTest, TheFrameRateLineDrawsItsDigitsInTheBottomLeftCorner)
{
    director->setDisplayStats(true);
    director->runWithScene(Scene::create());
    director->mainLoop();
    ASSERT_EQ(director->getFpsLabel()->getString(), "00.0");
    // The first '0' fills its 12x32 cell from x 1 and 9 rows below the top: 20 rows up, its left stroke
    // lies at x 1 and its hollow middle at x 5.
    EXPECT_GT(brightness(1, 20), 200);
    EXPECT_LT(brightness(5, 20), 50);
    EXPECT_GT(brightness(13, 20), 200) << "the second '0'";
    EXPECT_LT(brightness(40, 2), 50) << "below the glyphs";
}

TEST_F(DirectorStatsGLTest, EachFrameStartsFromTheDirectorsClearColour)
{
    const Color4F colours[] = {Color4F(0, 0, 0, 1), Color4F(32 / 255.0f, 64 / 255.0f, 128 / 255.0f, 1)};
    director->runWithScene(Scene::create());
    for (const Color4F& colour : colours) {
        director->setClearColor(colour);
        director->mainLoop();
        const Pixel pixel = pixelAt(32, 32);
        EXPECT_EQ(pixel[0], int(colour.r * 255 + 0.5f));
        EXPECT_EQ(pixel[1], int(colour.g * 255 + 0.5f));
        EXPECT_EQ(pixel[2], int(colour.b * 255 + 0.5f));
    }
}

}
}
