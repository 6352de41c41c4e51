#pragma once

#include <array>
#include <cstdint>

#include "base/AutoreleasePool.h"
#include "base/Director.h"
#include "base/PoolManager.h"
#include "engine/renderer/backend/GLDeviceFixture.h"
#include "platform/FileUtils.h"
#include "renderer/ProgramManager.h"
#include "renderer/ProgramStateRegistry.h"
#include "renderer/Renderer.h"
#include "renderer/backend/GL.h"
#include "support/RecordingRenderView.h"

namespace ax::test {

// The GL device on a hidden 64 x 64 window, with a director whose window-less view has the same
// size in points, so that node coordinates are framebuffer pixels.
class GLSceneFixture : public GLDeviceFixture {
protected:
    static constexpr int kSize = 64;

    void SetUp() override
    {
        GLDeviceFixture::SetUp();
        FileUtils::getInstance()->addSearchPath(KELVOR_CONTENT_DIR "shaders", false);
        director = Director::getInstance();
        auto* view = new RecordingRenderView(viewLog, float(kSize), float(kSize));
        director->setRenderView(view);
        view->release();
        director->setProjection(Director::Projection::_2D);
        renderer = director->getRenderer();
        renderer->setViewport(0, 0, kSize, kSize);
    }
    void TearDown() override
    {
        PoolManager::getInstance()->getCurrentPool()->clear();
        ProgramManager::destroyInstance();
        ProgramStateRegistry::destroyInstance();
        Director::destroyInstance();
        GLDeviceFixture::TearDown();
    }

    // One frame of the node over an opaque black window.
    void renderFrame(Node* node)
    {
        renderer->clear(backend::TargetBufferFlags::ALL, Color4F(0, 0, 0, 1), 1, 0, -10000);
        node->visit(renderer, Mat4::IDENTITY, 0);
        renderer->render();
    }

    static std::array<uint8_t, 4> pixelAt(int x, int y)
    {
        std::array<uint8_t, 4> pixel{};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
        return pixel;
    }

    CallLog viewLog;
    Director* director = nullptr;
    Renderer* renderer = nullptr;
};

using Pixel = std::array<uint8_t, 4>;

}
