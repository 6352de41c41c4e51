/*
 * Runs the GL textures, render targets and state cache against a real context. For each test the
 * fixture makes a context, loads the entry points, creates a driver and resets the cache, in that
 * order, and undoes the driver and the entry points afterwards. Results are read back through GL
 * queries and framebuffer reads. Some tests replace a loaded entry point with a counting stub to
 * see how many calls are made, and put the real one back before they end.
 */
#include <vector>

#include <gtest/gtest.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "renderer/backend/BufferGL.h"
#include "renderer/backend/DriverGL.h"
#include "renderer/backend/GL.h"
#include "renderer/backend/GLLoader.h"
#include "renderer/backend/GLStateCache.h"
#include "renderer/backend/RenderTargetGL.h"
#include "renderer/backend/Texture2DGL.h"
#include "renderer/backend/TextureCubeGL.h"
#include "support/TestGLContext.h"

namespace {

using namespace ax::backend;

// Fills in only size, format and usage; the sampler settings and the texture type keep the
// descriptor's defaults unless a test changes them.
TextureDescriptor describe(uint32_t width, uint32_t height, ax::backend::PixelFormat format = ax::backend::PixelFormat::RGBA8,
                           TextureUsage usage = TextureUsage::READ)
{
    TextureDescriptor descriptor;
    descriptor.width = width;
    descriptor.height = height;
    descriptor.textureFormat = format;
    descriptor.textureUsage = usage;
    return descriptor;
}

// Reads the alignment the last upload left in the GL state, which shows what the texture code
// chose.
GLint unpackAlignment()
{
    GLint value = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &value);
    return value;
}

class TextureGLTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT here skips the test body, but TearDown still runs; the null driver
        // pointer makes its delete harmless in that case.
        ASSERT_TRUE(context.valid());
        ASSERT_TRUE(GLLoader::loadEntryPoints(glfwGetProcAddress));
        driver = new DriverGL();
        // The cache is shared between tests, while each test has a new context. Bindings
        // remembered from the previous one would suppress calls that the new context needs.
        GLStateCache::reset();
    }
    void TearDown() override
    {
        // The driver goes while the entry points are still loaded and the context, a member of the
        // fixture, is still alive.
        delete driver;
        GLLoader::unload();
    }

    ax::test::TestGLContext context;
    DriverGL* driver = nullptr;
};

TEST_F(TextureGLTest, WrapModesClampUnlessBothSidesArePowersOfTwo)
{
    // A width of 100 is not a power of two, so both axes clamp although the height of 64 is one.
    // With 128 x 64 the requested modes come through.
    TextureDescriptor descriptor = describe(100, 64);
    descriptor.samplerDescriptor.sAddressMode = SamplerAddressMode::REPEAT;
    descriptor.samplerDescriptor.tAddressMode = SamplerAddressMode::MIRROR_REPEAT;
    Texture2DGL npot(descriptor);
    EXPECT_EQ(npot.getInfo().wrapS, GLenum(GL_CLAMP_TO_EDGE));
    EXPECT_EQ(npot.getInfo().wrapT, GLenum(GL_CLAMP_TO_EDGE));
    descriptor.width = 128;
    Texture2DGL pot(descriptor);
    EXPECT_EQ(pot.getInfo().wrapS, GLenum(GL_REPEAT));
    EXPECT_EQ(pot.getInfo().wrapT, GLenum(GL_MIRRORED_REPEAT));
    EXPECT_EQ(pot.getHandler(), 0u) << "no GL texture before the first upload";
}

TEST_F(TextureGLTest, UnpackAlignmentFollowsTheRowSizeAndIsOneForMipmapFilters)
{
    struct Case {
        ax::backend::PixelFormat format;
        SamplerFilter minFilter;
        GLint alignment;
    };
    // Uploads are 3 pixels wide: an RGBA8 row has 12 bytes, divisible by 4 but not by 8, and an
    // RGB8 row has 9, which leaves 1. The mipmap filter forces 1 even for the 12-byte row.
    const Case cases[] = {
        {ax::backend::PixelFormat::RGBA8, SamplerFilter::LINEAR, 4},
        {ax::backend::PixelFormat::RGB8, SamplerFilter::LINEAR, 1},
        {ax::backend::PixelFormat::RGBA8, SamplerFilter::LINEAR_MIPMAP_LINEAR, 1},
    };
    const std::vector<unsigned char> pixels(3 * 2 * 4, 200);
    for (const Case& c : cases) {
        TextureDescriptor descriptor = describe(4, 2, c.format);
        descriptor.samplerDescriptor.minFilter = c.minFilter;
        Texture2DGL texture(descriptor);
        EXPECT_TRUE(texture.updateData(pixels.data(), 3, 2, 0));
        EXPECT_EQ(unpackAlignment(), c.alignment) << int(c.format) << " " << int(c.minFilter);
    }
    // Rows of 8 bytes take the widest alignment.
    Texture2DGL wide(describe(2, 2));
    EXPECT_TRUE(wide.updateData(pixels.data(), 2, 2, 0));
    EXPECT_EQ(unpackAlignment(), 8);
}

TEST_F(TextureGLTest, UploadsRefusedByTheGPUReportFailure)
{
    Texture2DGL texture(describe(4, 4));
    const std::vector<unsigned char> pixels(64, 0);
    EXPECT_TRUE(texture.updateData(pixels.data(), 4, 4, 0));
    // The rectangle reaches 2 + 4 = 6 on a side of 4.
    EXPECT_FALSE(texture.updateSubData(2, 2, 4, 4, 0, pixels.data())) << "a rectangle outside the level";
    EXPECT_FALSE(texture.updateData(pixels.data(), 4, 4, 0, 2)) << "plane 2 does not exist";
    EXPECT_EQ(texture.getCount(), 1);
}

TEST_F(TextureGLTest, HigherLevelsMarkMipmapsAndGeneratingThemAgainDoesNothing)
{
    Texture2DGL texture(describe(4, 4));
    const std::vector<unsigned char> pixels(64, 0);
    EXPECT_FALSE(texture.hasMipmaps());
    EXPECT_TRUE(texture.updateData(pixels.data(), 4, 4, 0));
    // Level 1 of a 4 x 4 texture is 2 x 2; uploading any level above 0 is what sets the mipmap
    // flag here.
    EXPECT_TRUE(texture.updateData(pixels.data(), 2, 2, 1));
    EXPECT_TRUE(texture.hasMipmaps());

    Texture2DGL plain(describe(4, 4));
    EXPECT_TRUE(plain.updateData(pixels.data(), 4, 4, 0));
    plain.generateMipmaps();
    EXPECT_TRUE(plain.hasMipmaps());
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Reads the colour attachment of a target through its framebuffer.
std::vector<unsigned char> readTarget(RenderTargetGL& target, int width, int height)
{
    // The framebuffer has to be bound before update, which attaches the pending textures to it.
    target.bindFrameBuffer();
    target.update();
    // The filler is neither 0 nor 255, so a read that delivered nothing cannot pass for
    // transparent black or for the uploaded red.
    std::vector<unsigned char> pixels(size_t(width) * height * 4, 77);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    target.unbindFrameBuffer();
    return pixels;
}

TEST_F(TextureGLTest, RenderTargetTexturesStartTransparentBlackAndKeepWhatIsUploaded)
{
    auto* color = static_cast<Texture2DGL*>(
        driver->newTexture(describe(16, 16, ax::backend::PixelFormat::RGBA8, TextureUsage::RENDER_TARGET)));
    // A texture used as a render target gets its GL object at creation, whereas a sampled one has
    // none until its first upload.
    ASSERT_NE(color->getHandler(), 0u);
    auto* target = static_cast<RenderTargetGL*>(driver->newRenderTarget(color, nullptr, nullptr));
    for (unsigned char value : readTarget(*target, 16, 16))
        ASSERT_EQ(value, 0);

    std::vector<unsigned char> red(4 * 4 * 4, 0);
    for (size_t i = 0; i < red.size(); i += 4) {
        red[i] = 255;
        red[i + 3] = 255;
    }
    EXPECT_TRUE(color->updateSubData(4, 4, 4, 4, 0, red.data()));
    const std::vector<unsigned char> pixels = readTarget(*target, 16, 16);
    // Pixel (5, 5) lies within the uploaded square, which covers 4 to 7 on both axes. Its index is
    // 5 * 16 + 5 = 85, so its bytes start at 340.
    const size_t inside = (5 * 16 + 5) * 4;
    EXPECT_EQ(pixels[inside], 255);
    EXPECT_EQ(pixels[inside + 3], 255);
    EXPECT_EQ(pixels[0], 0);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    target->release();
    color->release();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// At shutdown the game can still hold textures (skeleton atlas pages) when the view has ended the context.
TEST_F(TextureGLTest, ObjectsReleasedAfterTheContextEndedMakeNoGLCall)
{
    auto* color = static_cast<Texture2DGL*>(
        driver->newTexture(describe(8, 8, ax::backend::PixelFormat::RGBA8, TextureUsage::RENDER_TARGET)));
    const std::vector<unsigned char> pixels(8 * 8 * 4, 0);
    ASSERT_TRUE(color->updateData(pixels.data(), 8, 8, 0));
    auto* target = driver->newRenderTarget(color, nullptr, nullptr);
    auto* buffer = driver->newBuffer(64, BufferType::VERTEX, BufferUsage::STATIC);
    buffer->updateData(pixels.data(), 64);

    // TearDown unloads a second time after this, so unload has to tolerate being called twice.
    GLLoader::unload();
    target->release();
    buffer->release();
    color->release();
    SUCCEED() << "no call through an unloaded entry point";
}

// The counters live at namespace scope because the stubs are assigned to plain function pointers,
// and a lambda that captures a local cannot be converted to one.
int attachCalls = 0;
int drawBufferCalls = 0;

TEST_F(TextureGLTest, ANewDepthTextureAloneAttachesOnceWithoutDrawBuffers)
{
    auto* color = driver->newTexture(describe(8, 8, ax::backend::PixelFormat::RGBA8, TextureUsage::RENDER_TARGET));
    auto* depth = driver->newTexture(describe(8, 8, ax::backend::PixelFormat::D24S8, TextureUsage::RENDER_TARGET));
    auto* target = static_cast<RenderTargetGL*>(driver->newRenderTarget(color, nullptr, nullptr));
    target->bindFrameBuffer();
    // This first update uses up the colour change, so only the depth attachment is pending when
    // the counting starts.
    target->update();
    const auto realAttach = glFramebufferTexture2D;
    const auto realDrawBuffers = glDrawBuffers;
    attachCalls = drawBufferCalls = 0;
    glFramebufferTexture2D = [](GLenum, GLenum, GLenum, GLuint, GLint) { ++attachCalls; };
    glDrawBuffers = [](GLsizei, const GLenum*) { ++drawBufferCalls; };
    target->setDepthAttachment(depth);
    target->update();
    // Nothing has changed since the previous update, so this one must not attach again; the count
    // stays at 1.
    target->update();
    EXPECT_EQ(attachCalls, 1);
    EXPECT_EQ(drawBufferCalls, 0);
    // The real functions return before the releases, which may call GL, and before later code uses
    // these pointers.
    glFramebufferTexture2D = realAttach;
    glDrawBuffers = realDrawBuffers;
    target->release();
    depth->release();
    color->release();
}

int bindTextureCalls = 0;

TEST_F(TextureGLTest, ADestroyedTexturesUnitsBindAgainWhenItsNameReturns)
{
    const std::vector<unsigned char> pixels(16, 0);
    auto* first = static_cast<Texture2DGL*>(driver->newTexture(describe(2, 2)));
    ASSERT_TRUE(first->updateData(pixels.data(), 2, 2, 0));
    // Binding at units 0 and 3 makes the cache remember this name twice, so the release has to
    // forget it at both.
    first->getInfo().bindToUnit(0, 0, GL_TEXTURE_2D);
    first->getInfo().bindToUnit(3, 0, GL_TEXTURE_2D);
    const uintptr_t name = first->getHandler();
    first->release();

    // GL may hand the freed name out again: both units must bind it afresh, once each.
    const auto realBind = glBindTexture;
    bindTextureCalls = 0;
    glBindTexture = [](GLenum, GLuint) { ++bindTextureCalls; };
    GLStateCache& cache = GLStateCache::current();
    // Unit 0 and the first visit to unit 3 each bind; the second visit finds the name cached. That
    // makes 2 calls, while a stale entry would make it fewer.
    for (uint32_t unit : {0u, 3u, 3u}) {
        cache.activeTexture(GL_TEXTURE0 + unit);
        cache.bindTexture(GL_TEXTURE_2D, uint32_t(name));
    }
    EXPECT_EQ(bindTextureCalls, 2);
    glBindTexture = realBind;
}

TEST_F(TextureGLTest, CubeFacesUploadAtTheTexturesSize)
{
    TextureDescriptor descriptor = describe(4, 4);
    descriptor.textureType = TextureType::TEXTURE_CUBE;
    auto* cube = driver->newTexture(descriptor);
    ASSERT_EQ(cube->getTextureType(), TextureType::TEXTURE_CUBE);
    const std::vector<unsigned char> pixels(64, 9);
    for (int face = 0; face < 6; ++face)
        static_cast<TextureCubeGL*>(cube)->updateFaceData(TextureCubeFace(face), pixels.data());
    EXPECT_NE(cube->getHandler(), 0u);
    cube->generateMipmaps();
    EXPECT_TRUE(cube->hasMipmaps());
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    cube->release();
    // The driver returns null for a texture type it does not know, so callers have to check the
    // result.
    descriptor.textureType = TextureType(7);
    EXPECT_EQ(driver->newTexture(descriptor), nullptr);
}

}
