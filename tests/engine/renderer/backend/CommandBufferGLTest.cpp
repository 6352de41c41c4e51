/*
 * Draws quads through CommandBufferGL into a hidden window and judges the result two ways: by the
 * pixels read back and by how many GL calls got past the state cache. The fixture swaps several GL
 * entry points for lambdas that add to one global set of counters and then call the saved
 * originals. Its setup builds a pipeline, a program and two buffers; a typical test then opens a
 * pass with beginPass, calls drawQuad and checks counters or readBack. Some tests also ask GL
 * itself for its state, so a wrong belief in the cache shows.
 */
#include <array>
#include <cstdint>
#include <vector>

#include "GLDeviceFixture.h"
#include "renderer/backend/Buffer.h"
#include "renderer/backend/CommandBufferGL.h"
#include "renderer/backend/DepthStencilStateGL.h"
#include "renderer/backend/GL.h"
#include "renderer/backend/ProgramGL.h"
#include "renderer/backend/ProgramState.h"
#include "renderer/backend/RenderPipelineGL.h"
#include "renderer/backend/RenderTarget.h"
#include "support/LogCapture.h"

namespace {

using namespace ax::backend;

// Positions in clip space and a colour from a uniform block.
constexpr const char* kVertex = R"(#version 300 es
in vec2 a_position;
void main() { gl_Position = vec4(a_position, 0.0, 1.0); }
)";
// The colour sits in a uniform block, so changing it takes a buffer upload, which is what
// uniformUploads counts.
constexpr const char* kFragment = R"(#version 300 es
precision mediump float;
layout(std140) uniform fs_ub { vec4 u_color; };
out vec4 fragColor;
void main() { fragColor = u_color; }
)";

// Counts what reaches GL and passes it on.
struct Counts {
    int useProgram = 0;
    int disabledAttributes[16] = {};
    std::vector<GLenum> drawModes;
    int stencilFunc = 0;
    int stencilFuncSeparate = 0;
    // Starts at a value no test sets, so a stencil call that was not made can't pass for one with
    // reference 1.
    GLint lastStencilReference = -1;
    int uniformUploads = 0;
    int attributePointers = 0;
} counts;
decltype(glUseProgram) realUseProgram;
decltype(glDisableVertexAttribArray) realDisable;
decltype(glDrawElements) realDrawElements;
decltype(glStencilFunc) realStencilFunc;
decltype(glStencilFuncSeparate) realStencilFuncSeparate;
decltype(glBufferData) realBufferData;
decltype(glVertexAttribPointer) realAttribPointer;

class CommandBufferGLTest : public ax::test::GLDeviceFixture {
protected:
    void SetUp() override
    {
        // Loads the real entry points, so it has to run before they are saved and wrapped;
        // afterwards it would overwrite the wrappers.
        GLDeviceFixture::SetUp();
        // The counters are global and outlive a test, so the numbers of the one before must go.
        counts = {};
        realUseProgram = glUseProgram;
        glUseProgram = [](GLuint name) { ++counts.useProgram, realUseProgram(name); };
        realDisable = glDisableVertexAttribArray;
        glDisableVertexAttribArray = [](GLuint location) {
            // The mask keeps the index inside the 16 counters; location 17 would count in slot 1.
            ++counts.disabledAttributes[location & 15];
            realDisable(location);
        };
        realDrawElements = glDrawElements;
        glDrawElements = [](GLenum mode, GLsizei count, GLenum type, const void* offset) {
            counts.drawModes.push_back(mode);
            realDrawElements(mode, count, type, offset);
        };
        realStencilFunc = glStencilFunc;
        glStencilFunc = [](GLenum function, GLint reference, GLuint mask) {
            ++counts.stencilFunc;
            counts.lastStencilReference = reference;
            realStencilFunc(function, reference, mask);
        };
        realStencilFuncSeparate = glStencilFuncSeparate;
        glStencilFuncSeparate = [](GLenum face, GLenum function, GLint reference, GLuint mask) {
            ++counts.stencilFuncSeparate;
            realStencilFuncSeparate(face, function, reference, mask);
        };

        realBufferData = glBufferData;
        glBufferData = [](GLenum bufferTarget, GLsizeiptr size, const void* data, GLenum usage) {
            // Uploads to other targets, such as vertex data, pass through uncounted.
            counts.uniformUploads += bufferTarget == GL_UNIFORM_BUFFER ? 1 : 0;
            realBufferData(bufferTarget, size, data, usage);
        };
        realAttribPointer = glVertexAttribPointer;
        glVertexAttribPointer = [](GLuint location, GLint size, GLenum type, GLboolean normalized, GLsizei stride,
                                   const void* offset) {
            ++counts.attributePointers;
            realAttribPointer(location, size, type, normalized, stride, offset);
        };

        // The objects are made after the wrappers are in place, so GL calls made during this setup
        // count too.
        commands = static_cast<CommandBufferGL*>(driver->newCommandBuffer());
        pipeline = driver->newRenderPipeline();
        depthStencil = driver->newDepthStencilState();
        target = driver->newDefaultRenderTarget();
        commands->setRenderPipeline(pipeline);
        commands->setDepthStencilState(depthStencil);
        // With depth and stencil tests off, a later quad simply covers an earlier one.
        DepthStencilDescriptor noTests;
        noTests.flags = DepthStencilFlags::NONE;
        commands->updateDepthStencilState(noTests);
        program = driver->newProgram(kVertex, kFragment);
        program->getVertexLayout()->setAttrib("a_position", program->getBuiltinAttributeLocation(Program::POSITION),
                                              VertexFormat::FLOAT2, 0, false);
        // One vertex is two floats, 2 * 4 = 8 bytes.
        program->getVertexLayout()->setStride(8);
        // A quad over the whole target, two triangles.
        const float corners[] = {-1, -1, 1, -1, 1, 1, -1, 1};
        // The triangles share the diagonal from corner 0 to corner 2. Both run counter-clockwise,
        // which GL takes as front facing by default.
        const uint16_t indices[] = {0, 1, 2, 0, 2, 3};
        vertices = driver->newBuffer(sizeof(corners), BufferType::VERTEX, BufferUsage::STATIC);
        vertices->updateData(corners, sizeof(corners));
        indexBuffer = driver->newBuffer(sizeof(indices), BufferType::INDEX, BufferUsage::STATIC);
        indexBuffer->updateData(indices, sizeof(indices));
    }
    void TearDown() override
    {
        // The objects go before the base class removes the device, since deleting GL objects still
        // needs it. The vertex buffer may by now be one a test put in place of the first.
        for (ax::Object* object : std::initializer_list<ax::Object*>{commands, pipeline, depthStencil, target, program,
                                                                     vertices, indexBuffer})
            object->release();
        GLDeviceFixture::TearDown();
    }

    // Clears to opaque black: alpha is set to 1 and the other channels keep their zero defaults,
    // which tests rely on for pixels no quad covers. The depth value matters only when the flags
    // include DEPTH.
    void beginPass(TargetBufferFlags flags = TargetBufferFlags::COLOR0)
    {
        RenderPassDescriptor clear;
        clear.flags = flags;
        clear.clearColorValue[3] = 1;
        clear.clearDepthValue = 1;
        commands->beginRenderPass(target, clear);
        // This is also the area readBack reads, so it has to match the row width of 64 that
        // pixelAt assumes.
        commands->setViewport(0, 0, 64, 64);
    }

    // Makes a new ProgramState for each call, so a repeated colour can be recognised only by
    // comparing uniform values, not by seeing the same state object again.
    void drawQuad(const std::array<float, 4>& color, bool wireframe = false)
    {
        auto* state = new ProgramState(program);
        state->setUniform(state->getUniformLocation("u_color"), color.data(), sizeof(color));
        PipelineDescriptor descriptor;
        descriptor.programState = state;
        commands->setVertexBuffer(vertices);
        commands->setIndexBuffer(indexBuffer);
        commands->updatePipelineState(target, descriptor);
        commands->setProgramState(state);
        // Gives up the local reference before the draw, so the command buffer must hold its own
        // from setProgramState until drawElements is done.
        state->release();
        commands->drawElements(PrimitiveType::TRIANGLE, IndexFormat::U_SHORT, 6, 0, wireframe);
    }

    std::vector<uint8_t> readBack()
    {
        std::vector<uint8_t> pixels;
        // The lambda writes to a local variable, so this works only because readPixels calls it
        // before returning. The bytes are copied so that they outlive the descriptor.
        commands->readPixels(target, [&](const PixelBufferDescriptor& descriptor) {
            pixels.assign(descriptor.data.getBytes(), descriptor.data.getBytes() + descriptor.data.getSize());
        });
        return pixels;
    }

    // Four bytes per pixel, 64 pixels per row, top row first: (32, 32) starts at (32 * 64 + 32) *
    // 4 = 8320. The input must be a full 64 by 64 read, as nothing checks the index.
    static std::array<uint8_t, 4> pixelAt(const std::vector<uint8_t>& pixels, int x, int y)
    {
        const size_t at = (size_t(y) * 64 + size_t(x)) * 4;
        return {pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]};
    }

    CommandBufferGL* commands = nullptr;
    RenderPipeline* pipeline = nullptr;
    DepthStencilState* depthStencil = nullptr;
    RenderTarget* target = nullptr;
    Program* program = nullptr;
    Buffer* vertices = nullptr;
    Buffer* indexBuffer = nullptr;
};

TEST_F(CommandBufferGLTest, AQuadDrawnThroughTheCommandBufferReadsBackInItsUniformColour)
{
    beginPass();
    drawQuad({1, 0, 0, 1});
    drawQuad({0, 0, 1, 1});
    // Blue lies over red, so the second draw reached the target with its own uniform value
    // although the program was not set again.
    EXPECT_EQ(pixelAt(readBack(), 32, 32), (std::array<uint8_t, 4>{0, 0, 255, 255}));
    commands->endRenderPass();
    // One program for both draws; a forgotten cache issues it again.
    EXPECT_EQ(counts.useProgram, 1);
    driver->resetState();
    beginPass();
    drawQuad({1, 0, 0, 1});
    EXPECT_EQ(counts.useProgram, 2);
    EXPECT_EQ(pixelAt(readBack(), 32, 32), (std::array<uint8_t, 4>{255, 0, 0, 255}));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(CommandBufferGLTest, StateThatRepeatsBetweenDrawsReachesGLOnceAndAChangeReachesItAtOnce)
{
    beginPass();
    // Taken as a baseline, so that only uploads caused by the draws below are compared.
    const int uploadsBefore = counts.uniformUploads;
    drawQuad({0, 1, 0, 1});
    drawQuad({0, 1, 0, 1});
    // The second draw has a new ProgramState with equal contents, so it must upload nothing.
    EXPECT_EQ(counts.uniformUploads - uploadsBefore, 1);
    EXPECT_EQ(counts.attributePointers, 1);
    drawQuad({1, 0, 1, 1});
    EXPECT_EQ(counts.uniformUploads - uploadsBefore, 2);
    EXPECT_EQ(pixelAt(readBack(), 32, 32), (std::array<uint8_t, 4>{255, 0, 255, 255}));
    // A new colour touches only the uniforms; the vertex buffer and layout are the same, so the
    // pointer set by the first draw still holds.
    EXPECT_EQ(counts.attributePointers, 1);
}

// GL detaches a deleted buffer from the attributes, and the next buffer may get the same name: the
// pointer must be set again, or the draw reads nothing.
TEST_F(CommandBufferGLTest, AVertexBufferMadeAfterTheLastOneWasDeletedFeedsTheNextDraw)
{
    beginPass();
    drawQuad({1, 1, 1, 1});
    commands->endRenderPass();
    vertices->release();
    // Clip space x from -1 to 0 covers pixel columns 0 to 31 of 64, so column 16 is inside the
    // quad and column 48 outside.
    const float leftHalf[] = {-1, -1, 0, -1, 0, 1, -1, 1};
    vertices = driver->newBuffer(sizeof(leftHalf), BufferType::VERTEX, BufferUsage::STATIC);
    vertices->updateData(leftHalf, sizeof(leftHalf));
    // The new pass clears away the white quad; without that the right half would read white
    // instead of black.
    beginPass();
    drawQuad({0, 0, 1, 1});
    const std::vector<uint8_t> pixels = readBack();
    EXPECT_EQ(pixelAt(pixels, 16, 32), (std::array<uint8_t, 4>{0, 0, 255, 255}));
    EXPECT_EQ(pixelAt(pixels, 48, 32), (std::array<uint8_t, 4>{0, 0, 0, 255}));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(CommandBufferGLTest, ReadPixelsDeliversTheViewportTopRowFirst)
{
    beginPass();
    // Only the lower half of the window turns green.
    commands->setScissorRect(true, 0, 0, 64, 32);
    drawQuad({0, 1, 0, 1});
    commands->setScissorRect(false, 0, 0, 0, 0);
    // readPixels takes its rectangle from the viewport: 4 columns and rows 30 to 33, across the
    // edge of the green area at row 32.
    commands->setViewport(0, 30, 4, 4);
    std::vector<uint8_t> pixels;
    int width = 0;
    commands->readPixels(target, [&](const PixelBufferDescriptor& descriptor) {
        pixels.assign(descriptor.data.getBytes(), descriptor.data.getBytes() + descriptor.data.getSize());
        width = descriptor.width;
    });
    // 4 * 4 pixels of 4 bytes. It is an ASSERT because the indices below would run past a shorter
    // result.
    ASSERT_EQ(pixels.size(), 64u);
    EXPECT_EQ(width, 4);
    // Rows 33 and 32 (top) are black, rows 31 and 30 green.
    EXPECT_EQ(pixels[1], 0);
    // A row is 4 * 4 = 16 bytes and + 1 picks the green channel, so this is the second row
    // delivered.
    EXPECT_EQ(pixels[16 + 1], 0);
    EXPECT_EQ(pixels[32 + 1], 255);
    EXPECT_EQ(pixels[48 + 1], 255);
}

TEST_F(CommandBufferGLTest, AttributesTheNextDrawDoesNotUseAreDisabled)
{
    beginPass();
    // Enabled through the cache rather than by a direct GL call, so the cache knows of it and the
    // next draw can find it unused.
    GLStateCache::current().enableVertexAttribArray(3);
    drawQuad({1, 1, 1, 1});
    EXPECT_EQ(counts.disabledAttributes[3], 1);
    EXPECT_EQ(counts.disabledAttributes[program->getBuiltinAttributeLocation(Program::POSITION)], 0);
    drawQuad({1, 1, 1, 1});
    // Still 1: the attribute is already off, so the second draw has nothing to disable.
    EXPECT_EQ(counts.disabledAttributes[3], 1);
}

TEST_F(CommandBufferGLTest, AWireframeDrawIssuesLinesWithTheSameIndices)
{
    beginPass();
    // Both draws ask for TRIANGLE; the wireframe flag alone turns the GL mode into lines. The
    // recorded order also shows that the flag does not stick to the next draw.
    drawQuad({1, 1, 1, 1}, true);
    drawQuad({1, 1, 1, 1}, false);
    EXPECT_EQ(counts.drawModes, (std::vector<GLenum>{GL_LINES, GL_TRIANGLES}));
}

TEST_F(CommandBufferGLTest, ClearingDepthRestoresTheDepthStateItFound)
{
    // Set by direct GL calls, with values a depth clear has to override: glClear writes no depth
    // while the mask is off, and beginPass clears to 1, not 0.25.
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDepthFunc(GL_GREATER);
    glClearDepthf(0.25f);
    beginPass(TargetBufferFlags::COLOR0 | TargetBufferFlags::DEPTH);
    // The locals start with values other than the expected ones, so a query that wrote nothing
    // would fail the test.
    GLboolean depthTest = GL_TRUE;
    GLboolean depthMask = GL_TRUE;
    GLint function = 0;
    GLfloat clearDepth = 0;
    glGetBooleanv(GL_DEPTH_TEST, &depthTest);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    glGetIntegerv(GL_DEPTH_FUNC, &function);
    glGetFloatv(GL_DEPTH_CLEAR_VALUE, &clearDepth);
    EXPECT_FALSE(depthTest);
    EXPECT_FALSE(depthMask);
    EXPECT_EQ(function, GL_GREATER);
    EXPECT_FLOAT_EQ(clearDepth, 0.25f);
}

TEST_F(CommandBufferGLTest, StencilFacesAlikeUseTheCombinedCallsWithTheFrontReference)
{
    DepthStencilDescriptor descriptor;
    descriptor.flags = DepthStencilFlags::STENCIL_TEST;
    descriptor.frontFaceStencil.readMask = descriptor.backFaceStencil.readMask = 0xFF;
    commands->updateDepthStencilState(descriptor);
    commands->setStencilReferenceValue(1);
    beginPass();
    drawQuad({1, 1, 1, 1});
    // Equal faces take one glStencilFunc call for both instead of one separate call per face.
    EXPECT_EQ(counts.stencilFunc, 1);
    EXPECT_EQ(counts.stencilFuncSeparate, 0);
    EXPECT_EQ(counts.lastStencilReference, 1);

    // Separate faces, then alike again: the combined call must reach GL although it repeats.
    descriptor.backFaceStencil.stencilCompareFunction = CompareFunction::NEVER;
    commands->updateDepthStencilState(descriptor);
    drawQuad({1, 1, 1, 1});
    // One call for the front and one for the back, now that their compare functions differ.
    EXPECT_EQ(counts.stencilFuncSeparate, 2);
    descriptor.backFaceStencil.stencilCompareFunction = CompareFunction::ALWAYS;
    commands->updateDepthStencilState(descriptor);
    drawQuad({1, 1, 1, 1});
    EXPECT_EQ(counts.stencilFunc, 2);
    // The arguments equal those of the first combined call. Had the cache skipped it as a repeat,
    // the back face would still hold GL_NEVER from the separate call, so GL itself is asked.
    GLint backFunction = 0;
    glGetIntegerv(GL_STENCIL_BACK_FUNC, &backFunction);
    EXPECT_EQ(backFunction, GL_ALWAYS);
}

TEST_F(CommandBufferGLTest, UnknownBlendCodesBlendWithOneAndAreLoggedOnce)
{
    ax::test::LogCapture log;
    BlendDescriptor blend;
    blend.blendEnabled = true;
    blend.sourceRGBBlendFactor = BlendFactor(13);
    blend.destinationRGBBlendFactor = BlendFactor::ZERO;
    auto* glPipeline = static_cast<RenderPipelineGL*>(pipeline);
    glPipeline->updateBlendState(blend);
    // The same descriptor again: the factor falls back the same way, but no second line may be
    // logged.
    glPipeline->updateBlendState(blend);
    GLint source = 0;
    glGetIntegerv(GL_BLEND_SRC_RGB, &source);
    EXPECT_EQ(source, GL_ONE);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(log.texts().size(), 1u);

    // Blending off still applies the colour mask.
    blend.blendEnabled = false;
    // Only red and alpha stay writable, so GL must report the mask as true, false, false, true.
    blend.writeMask = ColorWriteMask::RED | ColorWriteMask::ALPHA;
    glPipeline->updateBlendState(blend);
    GLboolean mask[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_TRUE(mask[0] && !mask[1] && !mask[2] && mask[3]);
}

}
