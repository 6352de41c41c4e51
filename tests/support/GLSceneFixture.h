#pragma once

#include <array>

#include <gtest/gtest.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "base/AutoreleasePool.h"
#include "base/Director.h"
#include "base/PoolManager.h"
#include "base/Scene.h"
#include "platform/FileUtils.h"
#include "renderer/ProgramManager.h"
#include "renderer/ProgramStateRegistry.h"
#include "renderer/Renderer.h"
#include "renderer/backend/GL.h"
#include "support/RecordingRenderView.h"
#include "support/TempDirectory.h"
#include "support/TestGLContext.h"

namespace ax::test {

using Pixel = std::array<int, 4>;

// The GL device on a hidden 64 x 64 window, with a director whose window-less view has the same
// size in points, so that node coordinates are framebuffer pixels. The shaders come from the source
// tree; files a test writes into its folder are found before any other.
class GLSceneFixture : public ::testing::Test {
protected:
    static constexpr int kSize = 64;

    void SetUp() override;
    void TearDown() override;

    // Without them no built-in program can be built.
    virtual bool withShaders() const { return true; }

    // One frame of the node over an opaque black window, drawn by the renderer alone.
    void renderFrame(Node* node);
    // One director frame of the fixture's scene, which runs from the first.
    void drawFrame();
    // GL window coordinates: origin bottom left, as the points of the 2D projection.
    static Pixel pixelAt(int x, int y);

    TestGLContext context;
    TempDirectory folder;
    CallLog viewLog;
    Director* director = nullptr;
    Renderer* renderer = nullptr;
    Scene* scene = nullptr;
};

}
