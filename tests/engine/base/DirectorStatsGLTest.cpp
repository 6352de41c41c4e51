#include <array>
#include <cstdint>

#include <gtest/gtest.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "base/Director.h"
#include "base/Scene.h"
#include "platform/FileUtils.h"
#include "renderer/ProgramManager.h"
#include "renderer/ProgramStateRegistry.h"
#include "renderer/backend/DriverBase.h"
#include "renderer/backend/DriverGL.h"
#include "renderer/backend/GL.h"
#include "renderer/backend/GLLoader.h"
#include "renderer/backend/GLStateCache.h"
#include "renderer/backend/ShaderCache.h"
#include "support/RecordingRenderView.h"
#include "support/TestGLContext.h"
#include "ui/LabelAtlas.h"

namespace ax::test {
namespace {

// The statistics lines drawn by a director frame into a hidden window's ES 3 context.
class DirectorStatsGLTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(context.valid());
        ASSERT_TRUE(backend::GLLoader::loadEntryPoints(glfwGetProcAddress));
        backend::GLStateCache::reset();
        backend::DriverBase::setInstance(new backend::DriverGL());
        director = Director::getInstance();
        FileUtils::getInstance()->addSearchPath(KELVOR_CONTENT_DIR "shaders");
        auto* view = new RecordingRenderView(viewLog, 64, 64);
        director->setRenderView(view);
        view->release();
        director->setProjection(Director::Projection::_2D);
    }
    void TearDown() override
    {
        Director::destroyInstance();
        ProgramManager::destroyInstance();
        ProgramStateRegistry::destroyInstance();
        backend::ShaderCache::destroyInstance();
        backend::DriverBase::destroyInstance();
        backend::GLLoader::unload();
        backend::GLStateCache::reset();
    }

    static int brightness(int x, int y)
    {
        std::array<uint8_t, 4> pixel{};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
        return (pixel[0] + pixel[1] + pixel[2]) / 3;
    }

    TestGLContext context;
    CallLog viewLog;
    Director* director = nullptr;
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
        std::array<uint8_t, 4> pixel{};
        glReadPixels(32, 32, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
        EXPECT_EQ(pixel[0], uint8_t(colour.r * 255 + 0.5f));
        EXPECT_EQ(pixel[1], uint8_t(colour.g * 255 + 0.5f));
        EXPECT_EQ(pixel[2], uint8_t(colour.b * 255 + 0.5f));
    }
}

}
}
