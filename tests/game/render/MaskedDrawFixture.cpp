#include "MaskedDrawFixture.h"

#include <cstdint>
#include <memory>
#include <vector>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "2d/sprites/SpriteFrame.h"
#include "2d/sprites/SpriteFrameCache.h"
#include "2d/sprites/SpriteSheet.h"
#include "base/AutoreleasePool.h"
#include "base/PoolManager.h"
#include "platform/FileUtils.h"
#include "renderer/ProgramManager.h"
#include "renderer/ProgramStateRegistry.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"
#include "renderer/backend/DriverBase.h"
#include "renderer/backend/DriverGL.h"
#include "renderer/backend/GL.h"
#include "renderer/backend/GLLoader.h"
#include "renderer/backend/GLStateCache.h"
#include "renderer/backend/ShaderCache.h"
#include "support/PngWriter.h"

namespace kelvor::test {

namespace {

constexpr uint32_t kMaskWidth = 32;
constexpr uint32_t kMaskHeight = 8;

uint8_t maskAlpha(uint32_t x, uint32_t y)
{
    const uint32_t frame = x / 8;
    const uint32_t fx = x % 8;
    switch (frame) {
    case 0:
        return 255;
    case 1:
        return 0;
    case 2:
        return fx < 2 || fx > 5 || y < 2 || y > 5 ? 255 : 0;
    default:
        return fx < 4 ? 255 : 0;
    }
}

std::string maskPng()
{
    std::vector<uint8_t> rgba;
    for (uint32_t y = 0; y < kMaskHeight; ++y) {
        for (uint32_t x = 0; x < kMaskWidth; ++x) {
            const uint8_t a = maskAlpha(x, y);
            rgba.insert(rgba.end(), {a, a, a, a});
        }
    }
    return ax::test::encodeRgbaPng(rgba, kMaskWidth, kMaskHeight);
}

void registerMaskFrames(ax::Texture2D* masks)
{
    auto sheet = std::make_shared<ax::SpriteSheet>();
    sheet->path = "test-masks.plist";
    const char* names[] = {"masks/opaque", "masks/clear", "masks/border", "masks/half"};
    for (int i = 0; i < 4; ++i) {
        ax::SpriteFrame* frame = ax::SpriteFrame::createWithTexture(masks, ax::Rect(float(8 * i), 0, 8, 8), false,
                                                                    ax::Vec2(), ax::Size(8, 8));
        ax::SpriteFrameCache::getInstance()->insertFrame(sheet, names[i], frame);
    }
}

}

void MaskedDrawFixture::SetUp()
{
    // Tests on a recording device before this one leave programs built on it in the caches.
    ax::ProgramManager::destroyInstance();
    ax::ProgramStateRegistry::destroyInstance();
    ax::backend::ShaderCache::destroyInstance();
    ASSERT_TRUE(context.valid());
    ASSERT_TRUE(ax::backend::GLLoader::loadEntryPoints(glfwGetProcAddress));
    ax::backend::GLStateCache::reset();
    ax::backend::DriverBase::setInstance(new ax::backend::DriverGL());
    director = ax::Director::getInstance();
    if (withShaders())
        ax::FileUtils::getInstance()->addSearchPath(KELVOR_CONTENT_DIR "shaders");
    ax::FileUtils::getInstance()->addSearchPath(folder.path(), true);
    auto* view = new ax::test::RecordingRenderView(viewLog, 64, 64);
    director->setRenderView(view);
    view->release();
    director->setProjection(ax::Director::Projection::_2D);
    folder.writeFile("red.png", ax::test::solidRgbaPng(16, 16, 255, 0, 0, 255));
    folder.writeFile("masks.png", maskPng());
    colour = director->getTextureCache()->addImage("red.png");
    masks = director->getTextureCache()->addImage("masks.png");
    ASSERT_NE(colour, nullptr);
    ASSERT_NE(masks, nullptr);
    registerMaskFrames(masks);
    scene = ax::Scene::create();
    scene->retain();
}

void MaskedDrawFixture::TearDown()
{
    if (scene)
        scene->release();
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    ax::Director::destroyInstance();
    ax::SpriteFrameCache::destroyInstance();
    // Its path cache still points into this test's folder.
    ax::FileUtils::destroyInstance();
    ax::ProgramManager::destroyInstance();
    ax::ProgramStateRegistry::destroyInstance();
    ax::backend::ShaderCache::destroyInstance();
    ax::backend::DriverBase::destroyInstance();
    ax::backend::GLLoader::unload();
    ax::backend::GLStateCache::reset();
}

void MaskedDrawFixture::drawFrame()
{
    if (director->getRunningScene() != scene)
        director->runWithScene(scene);
    director->mainLoop();
}

Pixel MaskedDrawFixture::pixelAt(int x, int y)
{
    std::array<uint8_t, 4> pixel{};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
    return {pixel[0], pixel[1], pixel[2], pixel[3]};
}

}
