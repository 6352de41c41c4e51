/*
 * Draws one red quad through the real renderer and reads pixels back from GL to see where it
 * landed. A white texture, an identity matrix and opaque vertex colours keep the expected values
 * exact. The renderer and its command live in an inner scope, so they are gone before the state
 * and the texture they used are released.
 */
#include <array>
#include <cstdint>

#include "backend/GLDeviceFixture.h"
#include "base/math/Mat4.h"
#include "base/TexturedVertex.h"
#include "platform/FileUtils.h"
#include "renderer/BlendFunc.h"
#include "renderer/ProgramManager.h"
#include "renderer/ProgramStateRegistry.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"
#include "renderer/commands/TrianglesCommand.h"
#include "renderer/backend/GL.h"
#include "renderer/backend/Program.h"
#include "renderer/backend/ProgramState.h"
#include "renderer/backend/ProgramType.h"

namespace {

using ax::backend::Program;
using ax::backend::TargetBufferFlags;

// The whole path of a frame: renderer, batch buffers, built-in program from the shader files,
// command buffer, GL.
class RendererGLTest : public ax::test::GLDeviceFixture {
protected:
    void SetUp() override
    {
        GLDeviceFixture::SetUp();
        ax::FileUtils::getInstance()->addSearchPath(KELVOR_CONTENT_DIR "shaders");
    }
    void TearDown() override
    {
        // Programs and states are dropped before the fixture takes the device away.
        ax::ProgramManager::destroyInstance();
        ax::ProgramStateRegistry::destroyInstance();
        GLDeviceFixture::TearDown();
    }
};

// Reads from the framebuffer bound at the time of the call, with y counted from the bottom. One
// RGBA pixel of unsigned bytes fills the four-byte array exactly.
std::array<uint8_t, 4> pixelAt(int x, int y)
{
    std::array<uint8_t, 4> pixel{};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
    return pixel;
}

TEST_F(RendererGLTest, ARedQuadDrawnThroughTheRendererReadsBackRedAtItsCentre)
{
    auto* white = new ax::Texture2D();
    // White leaves the vertex colour as it is, so the red read back comes from the vertices alone.
    const uint8_t texel[4] = {255, 255, 255, 255};
    ASSERT_TRUE(white->initWithData(texel, 4, ax::backend::PixelFormat::RGBA8, ax::backend::PixelFormat::RGBA8, 1, 1));
    ax::backend::ProgramState* state = ax::ProgramStateRegistry::getInstance()->newProgramState(
        ax::backend::ProgramType::POSITION_TEXTURE_COLOR, 0);
    ASSERT_NE(state, nullptr);
    // With the identity as matrix the vertex positions are clip coordinates already.
    state->setUniform(state->getBuiltinUniformLocation(Program::MVP_MATRIX), ax::Mat4::IDENTITY.m,
                      sizeof(ax::Mat4::IDENTITY.m));
    state->setTexture(white->getBackendTexture());

    {
        ax::Renderer renderer;
        renderer.init();
        renderer.setViewport(0, 0, 64, 64);
        // A quad over the middle half of the window, in clip space.
        const ax::Color4B red(255, 0, 0, 255);
        // In a viewport of 64 pixels a coordinate c lands at (c + 1) * 32, so the quad covers
        // pixels 16 to 48 on both axes.
        ax::TexturedVertex vertices[4] = {
            {ax::Vec3(-0.5f, 0.5f, 0), red, {0, 0}},
            {ax::Vec3(-0.5f, -0.5f, 0), red, {0, 1}},
            {ax::Vec3(0.5f, 0.5f, 0), red, {1, 0}},
            {ax::Vec3(0.5f, -0.5f, 0), red, {1, 1}},
        };
        // Two triangles sharing the edge between vertices 1 and 2, both wound counter-clockwise.
        uint16_t indices[6] = {0, 1, 2, 3, 2, 1};
        ax::TrianglesCommand command;
        command.getPipelineDescriptor().programState = state;
        command.init(0, white, ax::BlendFunc::ALPHA_PREMULTIPLIED, {vertices, indices, 4, 6}, ax::Mat4(), 0);
        // Order -1 puts the clear ahead of the quad, which is queued at order 0.
        renderer.clear(TargetBufferFlags::ALL, ax::Color4F(0, 0, 0, 1), 1, 0, -1);
        renderer.addCommand(&command);
        renderer.render();

        // Pixel 32 lies inside the range 16 to 48, and pixel 4 lies outside it and must keep the
        // clear colour.
        EXPECT_EQ(pixelAt(32, 32), (std::array<uint8_t, 4>{255, 0, 0, 255}));
        EXPECT_EQ(pixelAt(4, 4), (std::array<uint8_t, 4>{0, 0, 0, 255}));
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
    state->release();
    white->release();
}

}
