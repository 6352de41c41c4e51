/*
 * Drives Texture2D against a recording GPU device and checks what reaches the device, what gets
 * logged and what the texture reports afterwards. A typical test loads from one shared pixel
 * buffer, then reads the recorded uploads, sampler updates and descriptor updates back through the
 * fixture's gpu() helper. Refused or failed loads are checked from both sides: the call returns
 * false, and the texture still reports its earlier state. Tests that depend on GPU limits or
 * features change the driver first and then make Configuration gather its information again,
 * before the load under test. The last tests leave uploads aside and cover render target
 * descriptions, nine-patch rectangles and the reference a node's program state holds on the
 * backend texture.
 */
#include <gtest/gtest.h>

#include <vector>

#include "base/Configuration.h"
#include "base/Node.h"
#include "renderer/Image.h"
#include "renderer/Texture2D.h"
#include "renderer/backend/ProgramState.h"
#include "support/LogCapture.h"
#include "support/RecordingDevice.h"

namespace {

using ax::Texture2D;
using ax::backend::PixelFormat;
using ax::backend::SamplerFilter;
using ax::test::RecordingTexture;

class Texture2DTest : public testing::Test {
protected:
    // The cast is unchecked. It relies on the texture having been created while the fixture's
    // recording device was in place.
    RecordingTexture* gpu(Texture2D& texture) { return static_cast<RecordingTexture*>(texture.getBackendTexture()); }

    // Replaces the driver's whole feature set rather than adding to it, so a test can prove that
    // one compression family does not let another through. Configuration has to gather again
    // afterwards, and the call belongs before the load that depends on it.
    void supportOnly(ax::backend::FeatureType feature)
    {
        device.driver->features = {feature};
        ax::Configuration::getInstance()->gatherGPUInfo();
    }

    ax::test::RecordingDeviceScope device;
    ax::test::LogCapture log;
    // One mebibyte shared as source data. The largest level loaded here, 256 x 256 at 4 bytes a
    // pixel, needs 262144 bytes and so stays inside it.
    std::vector<uint8_t> pixels = std::vector<uint8_t>(512 * 512 * 4, 0x80);
};

TEST_F(Texture2DTest, RefusedInputsLogTheirLineAndLeaveTheTextureAsItWas)
{
    Texture2D texture;
    // 16 bytes are exactly one 2 x 2 RGBA8 level, so the length gives no reason for a refusal.
    ax::MipmapInfo level{pixels.data(), 16};
    struct Case {
        int32_t count;
        PixelFormat format;
        const char* line;
    };
    // The warning prints the format number in hexadecimal, so the undefined format 37 shows up as
    // 25 and NONE as ffff. The zero count is paired with a valid format, and the bad formats with
    // a valid count, so each row has one cause of refusal.
    const Case cases[] = {
        {0, PixelFormat::RGBA8, "WARNING: mipmap number is less than 1\n"},
        {1, PixelFormat::NONE, "WARNING: unsupported pixelformat: ffff\n"},
        {1, PixelFormat(37), "WARNING: unsupported pixelformat: 25\n"},
        {1, PixelFormat::ETC1, "WARNING: PVRTC/ETC images are not supported\n"},
    };
    for (const Case& c : cases) {
        log.clear();
        EXPECT_FALSE(texture.initWithMipmapLevels(&level, c.count, c.format, c.format, 2, 2, false));
        // Comparing the whole list proves that a refusal logs one line and nothing more; this
        // needs the clear at the top of the loop.
        EXPECT_EQ(log.texts(), std::vector<std::string>{c.line});
    }
    // The same texture went through the four cases, so one check here covers any upload or state
    // change that one of them left behind.
    EXPECT_TRUE(gpu(texture)->uploads.empty());
    EXPECT_EQ(texture.getPixelFormat(), PixelFormat::NONE);
    EXPECT_EQ(texture.getPixelsWide(), 0);
}

TEST_F(Texture2DTest, CompressedDataNeedsItsOwnFamilyOnTheGPU)
{
    supportOnly(ax::backend::FeatureType::S3TC);
    Texture2D texture;
    // A 4 x 4 block takes 8 bytes in both ETC1 and BC1, so size and length match in the two loads
    // and the format alone decides the outcome.
    EXPECT_FALSE(texture.initWithData(pixels.data(), 8, PixelFormat::ETC1, PixelFormat::ETC1, 4, 4));
    EXPECT_TRUE(log.contains("PVRTC/ETC images are not supported"));
    // RGBA8 is requested as the render format, yet compressed data is uploaded as it is: the
    // texture ends up as BC1 and the recorded length is still 8.
    EXPECT_TRUE(texture.initWithData(pixels.data(), 8, PixelFormat::BC1, PixelFormat::RGBA8, 4, 4));
    ASSERT_EQ(gpu(texture)->uploads.size(), 1u);
    EXPECT_EQ(gpu(texture)->uploads[0].kind, "compressed");
    EXPECT_EQ(gpu(texture)->uploads[0].length, 8u);
    EXPECT_EQ(texture.getPixelFormat(), PixelFormat::BC1);
}

TEST_F(Texture2DTest, FailedUploadReturnsFalseAndKeepsTheTexturesState)
{
    Texture2D texture;
    // The backend texture exists before any data is loaded, which is what allows the failure to be
    // armed on a fresh texture.
    gpu(texture)->failUploads = true;
    EXPECT_FALSE(texture.initWithData(pixels.data(), 16, PixelFormat::RGBA8, PixelFormat::RGBA8, 2, 2));
    EXPECT_EQ(texture.getPixelsWide(), 0);
    EXPECT_EQ(texture.getPixelFormat(), PixelFormat::NONE);
}

TEST_F(Texture2DTest, DataOfTwoGibibytesOrMoreIsRefusedBeforeTheGPU)
{
    Texture2D texture;
    // 1 << 31 is 2147483648, one more than a signed 32-bit length can hold; the cast comes first
    // so that the shift itself is done in 64 bits. The buffer is far smaller than the claimed
    // length, so the refusal must come before the data is read.
    EXPECT_FALSE(texture.initWithData(pixels.data(), int64_t(1) << 31, PixelFormat::RGBA8, PixelFormat::RGBA8, 2, 2));
    EXPECT_TRUE(log.contains("[Texture2D]"));
    EXPECT_TRUE(gpu(texture)->uploads.empty());
}

// Each case lists the expected size per level and the levels that should warn. The expected log is
// built from the same sizes, so a wrong size would show up in both checks.
TEST_F(Texture2DTest, MipLevelsHalveToOneAndWarnOnlyForNonSquareLevelsAfterTheFirst)
{
    struct Case {
        int32_t width;
        int32_t height;
        int32_t count;
        std::vector<std::pair<size_t, size_t>> sizes;
        std::vector<int> warnedLevels;
    };
    // A side is halved per level but stops at 1, so 2 x 2 gives 2, 1, 1. The 256 x 128 case is not
    // square at any level, but level 0 does not warn, which leaves 1 and 2. The 1 x 1 levels are
    // square and stay silent.
    const Case cases[] = {
        {256, 256, 3, {{256, 256}, {128, 128}, {64, 64}}, {}},
        {256, 128, 3, {{256, 128}, {128, 64}, {64, 32}}, {1, 2}},
        {2, 2, 3, {{2, 2}, {1, 1}, {1, 1}}, {}},
    };
    for (const Case& c : cases) {
        log.clear();
        Texture2D texture;
        // The levels share one pointer and a nominal length of 4, because the checks look at
        // dimensions and level numbers, not at content.
        std::vector<ax::MipmapInfo> levels(size_t(c.count), ax::MipmapInfo{pixels.data(), 4});
        ASSERT_TRUE(texture.initWithMipmapLevels(levels.data(), c.count, PixelFormat::RGBA8, PixelFormat::RGBA8,
                                                 c.width, c.height, false));
        const auto& uploads = gpu(texture)->uploads;
        // Has to be fatal: the loop below indexes c.sizes by upload number.
        ASSERT_EQ(uploads.size(), c.sizes.size());
        for (size_t i = 0; i < uploads.size(); ++i) {
            EXPECT_EQ(uploads[i].width, c.sizes[i].first);
            EXPECT_EQ(uploads[i].height, c.sizes[i].second);
            EXPECT_EQ(uploads[i].level, i);
        }
        std::vector<std::string> expected;
        for (int level : c.warnedLevels)
            expected.push_back(fmt::format("Texture2D. WARNING. Mipmap level {} is not squared. Texture won't render "
                                           "correctly. width={} != height={}\n",
                                           level, c.sizes[size_t(level)].first, c.sizes[size_t(level)].second));
        EXPECT_EQ(log.texts(), expected) << c.width << "x" << c.height;
        // Several levels sample with mipmaps, one without.
        EXPECT_EQ(gpu(texture)->descriptorUpdates.at(0).samplerDescriptor.minFilter,
                  SamplerFilter::LINEAR_MIPMAP_NEAREST);
    }
}

TEST_F(Texture2DTest, ConvertedUploadTakesTheRenderFormatAndAFailedConversionKeepsTheDataFormat)
{
    Texture2D texture;
    ASSERT_TRUE(texture.initWithData(pixels.data(), 16, PixelFormat::RGBA8, PixelFormat::RGBA4, 2, 2, true));
    EXPECT_EQ(texture.getPixelFormat(), PixelFormat::RGBA4);
    EXPECT_EQ(gpu(texture)->getTextureFormat(), PixelFormat::RGBA4);
    // 2 x 2 pixels at 2 bytes each in RGBA4 give 8 bytes, half of the 16 passed in, so the
    // recorded data is the converted copy.
    EXPECT_EQ(gpu(texture)->lastData.size(), 8u);
    EXPECT_TRUE(texture.hasPremultipliedAlpha());
    EXPECT_FLOAT_EQ(texture.getMaxS(), 1.0f);

    // No conversion produces a depth-stencil format.
    ASSERT_TRUE(texture.initWithData(pixels.data(), 16, PixelFormat::RGBA8, PixelFormat::D24S8, 2, 2));
    EXPECT_EQ(texture.getPixelFormat(), PixelFormat::RGBA8);
    EXPECT_FALSE(texture.hasPremultipliedAlpha());
}

TEST_F(Texture2DTest, TheDescriptionIsReappliedWhenTheFormatOrTheSizeChanges)
{
    Texture2D texture;
    // A failed assertion inside the lambda returns from the lambda only; the test body carries on
    // to its own checks.
    const auto fill = [&](int32_t width, int32_t height) {
        ASSERT_TRUE(texture.initWithData(pixels.data(), width * height * 4, PixelFormat::RGBA8, PixelFormat::RGBA8,
                                         width, height));
    };
    fill(4, 4);
    // Same size and format as before, so the data is uploaded again without a second descriptor
    // update.
    fill(4, 4);
    EXPECT_EQ(gpu(texture)->descriptorUpdates.size(), 1u);
    fill(8, 4);
    ASSERT_EQ(gpu(texture)->descriptorUpdates.size(), 2u);
    EXPECT_EQ(gpu(texture)->getWidth(), 8u);
    EXPECT_EQ(texture.getPixelsWide(), 8);
}

TEST_F(Texture2DTest, SecondPlaneSetsTheDualSamplerFlagAndKeepsPlaneZerosSizeAndFormat)
{
    Texture2D texture;
    ASSERT_TRUE(texture.initWithData(pixels.data(), 64, PixelFormat::RGBA8, PixelFormat::RGBA8, 4, 4));
    // The last argument is the plane index. Size and format differ from plane 0 on purpose, 2 x 8
    // R8 against 4 x 4 RGBA8, so that an overwrite of plane 0's values would be visible below.
    ASSERT_TRUE(texture.initWithDataAtIndex(pixels.data(), 16, PixelFormat::R8, PixelFormat::R8, 2, 8, false, 1));
    EXPECT_EQ(texture.getSamplerFlags(), Texture2D::DUAL_SAMPLER);
    // The separate-alpha bit of the premultiplied mask starts set.
    EXPECT_TRUE(texture.hasPremultipliedAlpha());
    EXPECT_EQ(texture.getPixelsWide(), 4);
    EXPECT_EQ(texture.getPixelFormat(), PixelFormat::RGBA8);
    EXPECT_EQ(gpu(texture)->uploads.back().plane, 1);
}

TEST_F(Texture2DTest, ImagesAreRefusedAboveTheMaximumSizeAndCarryTheirPathOtherwise)
{
    // The limit is read through Configuration, so it must gather again before the first image is
    // loaded.
    device.driver->setMaxTextureSize(64);
    ax::Configuration::getInstance()->gatherGPUInfo();
    Texture2D texture;

    auto* wide = new ax::Image();
    // 65 is one past the limit of 64 while the height is well within it, so one oversized side is
    // enough for a refusal. The 64-wide image further down shows that the limit itself is allowed.
    ASSERT_TRUE(wide->initWithRgbaPixels(pixels.data(), 0, 65, 2, 8, false));
    EXPECT_FALSE(texture.initWithImage(wide));
    EXPECT_EQ(log.texts(), std::vector<std::string>{"engine: WARNING: Image (65 x 2) is bigger than the supported "
                                                    "64 x 64\n"});
    EXPECT_TRUE(gpu(texture)->uploads.empty());
    wide->release();

    auto* image = new ax::Image();
    ASSERT_TRUE(image->initWithRgbaPixels(pixels.data(), 0, 64, 2, 8, false));
    EXPECT_TRUE(texture.initWithImage(image, PixelFormat::RGBA4));
    EXPECT_EQ(texture.getPixelFormat(), PixelFormat::RGBA4);
    EXPECT_EQ(texture.getContentSizeInPixels(), ax::Size(64, 2));
    image->release();

    log.clear();
    EXPECT_FALSE(texture.initWithImage(nullptr));
    EXPECT_EQ(log.texts(), std::vector<std::string>{"Texture2D. Can't create Texture. UIImage is nil\n"});
}

TEST_F(Texture2DTest, FilteringChangesReachTheGPUOnlyWhenTheModeChanges)
{
    Texture2D texture;
    // A new texture already filters linearly, so asking for it again sends nothing to the GPU.
    texture.setLinearFiltering();
    EXPECT_TRUE(gpu(texture)->samplerUpdates.empty());

    texture.setNearestFiltering();
    ASSERT_EQ(gpu(texture)->samplerUpdates.size(), 1u);
    EXPECT_EQ(gpu(texture)->samplerUpdates[0].magFilter, SamplerFilter::NEAREST);
    EXPECT_EQ(gpu(texture)->samplerUpdates[0].minFilter, SamplerFilter::NEAREST);
    // A filter change leaves the wrap mode unspecified in the sampler it sends, so it does not ask
    // for a new one.
    EXPECT_EQ(gpu(texture)->samplerUpdates[0].sAddressMode, ax::backend::SamplerAddressMode::DONT_CARE);

    // With mip levels the minification filter samples them.
    gpu(texture)->generateMipmaps();
    texture.setLinearFiltering();
    ASSERT_EQ(gpu(texture)->samplerUpdates.size(), 2u);
    EXPECT_EQ(gpu(texture)->samplerUpdates[1].minFilter, SamplerFilter::LINEAR_MIPMAP_NEAREST);
}

TEST_F(Texture2DTest, SubDataNeedsANonEmptyRectangle)
{
    Texture2D texture;
    ASSERT_TRUE(texture.initWithData(pixels.data(), 64, PixelFormat::RGBA8, PixelFormat::RGBA8, 4, 4));
    // A width of 0 is enough to refuse the update even though the height is valid, and the upload
    // count stays at the one from the initial load.
    EXPECT_FALSE(texture.updateWithSubData(pixels.data(), 0, 0, 0, 4));
    EXPECT_EQ(gpu(texture)->uploads.size(), 1u);
    // The rectangle covers pixels 1 to 2 on both axes, inside the 4 x 4 texture. Its upload is
    // entry 1, since entry 0 is the initial load.
    EXPECT_TRUE(texture.updateWithSubData(pixels.data(), 1, 1, 2, 2));
    ASSERT_EQ(gpu(texture)->uploads.size(), 2u);
    EXPECT_EQ(gpu(texture)->uploads[1].kind, "sub");
    EXPECT_EQ(gpu(texture)->uploads[1].x, 1u);
}

TEST_F(Texture2DTest, RenderTargetDescriptionSetsItsFlagsAndAdoptsTheFormatOnce)
{
    Texture2D texture;
    ax::backend::TextureDescriptor descriptor;
    descriptor.textureUsage = ax::backend::TextureUsage::RENDER_TARGET;
    descriptor.textureFormat = PixelFormat::D24S8;
    descriptor.width = 32;
    descriptor.height = 16;
    // The second argument is the premultiplied flag, which is why hasPremultipliedAlpha() holds
    // without any pixel data having been loaded.
    EXPECT_TRUE(texture.updateTextureDescriptor(descriptor, true));
    EXPECT_TRUE(texture.isRenderTarget());
    EXPECT_TRUE(texture.hasPremultipliedAlpha());
    EXPECT_EQ(texture.getPixelFormat(), PixelFormat::D24S8);
    EXPECT_EQ(texture.getContentSizeInPixels(), ax::Size(32, 16));

    // The second description drops the render target flag, but the pixel format stays at D24S8: it
    // is taken over while the texture has none, not replaced later. Linear filtering remains set
    // through both calls.
    descriptor.textureUsage = ax::backend::TextureUsage::READ;
    descriptor.textureFormat = PixelFormat::RGBA8;
    texture.updateTextureDescriptor(descriptor, false);
    EXPECT_FALSE(texture.isRenderTarget());
    EXPECT_EQ(texture.getPixelFormat(), PixelFormat::D24S8);
    EXPECT_TRUE(texture.getFlags() & Texture2D::LINEAR_FILTERING);
}

TEST_F(Texture2DTest, NinePatchRectanglesArePerFrameWithTheWholeTextureAsFallback)
{
    Texture2D texture;
    EXPECT_FALSE(texture.hasNinePatchInfo());
    // The frame pointer is a lookup key here. It points at something that is not a SpriteFrame, so
    // it must not be dereferenced; the test needs just a distinct address.
    const auto* frame = reinterpret_cast<const ax::SpriteFrame*>(&texture);
    // A null frame stores the rectangle for the whole texture.
    texture.setNinePatchCenterRect(nullptr, ax::Rect(1, 2, 3, 4));
    texture.setNinePatchCenterRect(frame, ax::Rect(5, 6, 7, 8));
    EXPECT_TRUE(texture.hasNinePatchInfo());
    EXPECT_EQ(texture.getNinePatchCenterRect(frame).origin.x, 5);
    EXPECT_EQ(texture.getNinePatchCenterRect(nullptr).origin.x, 1);
    const auto* other = reinterpret_cast<const ax::SpriteFrame*>(&log);
    // This frame was never registered, so the whole-texture rectangle answers with height 4; the
    // registered frame's would give 8.
    EXPECT_EQ(texture.getNinePatchCenterRect(other).size.height, 4);
}

TEST_F(Texture2DTest, NodeBindsTheTexturesGPUTextureToItsProgramState)
{
    auto* program = new ax::test::RecordingProgram();
    // The uniform sits at location 3, which is the key the binding is looked up by further down.
    program->addUniform("u_tex0", {3, -1});
    auto* node = new ax::Node();
    node->setProgramState(new ax::backend::ProgramState(program), true);

    Texture2D empty;
    // A texture that never received data adds no binding.
    node->updateProgramStateTexture(&empty);
    EXPECT_TRUE(node->getProgramState()->getTextureBindings().empty());

    Texture2D texture;
    ASSERT_TRUE(texture.initWithData(pixels.data(), 16, PixelFormat::RGBA8, PixelFormat::RGBA8, 2, 2));
    node->updateProgramStateTexture(&texture);
    // Passing null leaves the earlier binding in place instead of clearing it, so one binding is
    // still expected.
    node->updateProgramStateTexture(nullptr);
    const auto& bindings = node->getProgramState()->getTextureBindings();
    ASSERT_EQ(bindings.size(), 1u);
    EXPECT_EQ(bindings.at(3).textures.at(0), texture.getBackendTexture());
    // One reference belongs to the Texture2D and one to the binding. Releasing the node ends the
    // program state and with it the second reference, which the last check confirms.
    EXPECT_EQ(texture.getBackendTexture()->getReferenceCount(), 2u);

    node->release();
    program->release();
    EXPECT_EQ(texture.getBackendTexture()->getReferenceCount(), 1u);
}

}
