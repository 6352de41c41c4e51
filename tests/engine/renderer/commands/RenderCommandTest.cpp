/*
 * Checks what draw commands derive in init, such as material id, batching flag and index counts,
 * and who owns the memory they point to. The fixture supplies textures, two programs with
 * different ids and a small mesh; a test puts a program state into the pipeline descriptor, calls
 * init, then reads the results back. The quad index array is static and shared between commands,
 * so it outlives them and is freed after each test.
 */
#include <gtest/gtest.h>

#include <vector>

#include "renderer/commands/CustomCommand.h"
#include "renderer/commands/QuadCommand.h"
#include "renderer/backend/Buffer.h"
#include "renderer/Texture2D.h"
#include "renderer/commands/TrianglesCommand.h"
#include "renderer/backend/ProgramState.h"
#include "support/LogCapture.h"
#include "support/RecordingDevice.h"

namespace {

using ax::BlendFunc;
using ax::Mat4;
using ax::QuadCommand;
using ax::TrianglesCommand;

class RenderCommandTest : public testing::Test {
protected:
    void SetUp() override
    {
        const uint8_t pixel[4] = {};
        texture.initWithData(pixel, 4, ax::backend::PixelFormat::RGBA8, ax::backend::PixelFormat::RGBA8, 1, 1);
        otherTexture.initWithData(pixel, 4, ax::backend::PixelFormat::RGBA8, ax::backend::PixelFormat::RGBA8, 1, 1);
        // The ids decide the batching outcome: with 5 a command gets a material id, with 4096 it
        // skips batching and its id is 0.
        builtinProgram->setProgramIds(5, 5);
        customProgram->setProgramIds(4096, 0x5eed);
        builtin = new ax::backend::ProgramState(builtinProgram);
        custom = new ax::backend::ProgramState(customProgram);
    }

    void TearDown() override
    {
        builtin->release();
        custom->release();
        builtinProgram->release();
        customProgram->release();
        // Without this, a later test would find the capacity left by an earlier one instead of
        // growing the array from nothing.
        QuadCommand::releaseSharedIndices();
    }

    uint32_t material(ax::backend::ProgramState* state, ax::Texture2D& with, const BlendFunc& blend)
    {
        TrianglesCommand command;
        // Set before init, because init works out the material id from the program state the
        // descriptor holds at that moment.
        command.getPipelineDescriptor().programState = state;
        command.init(0, &with, blend, {vertices, indices, 4, 6}, Mat4(), 0);
        return command.getMaterialID();
    }

    ax::test::RecordingDeviceScope device;
    ax::test::LogCapture log;
    ax::Texture2D texture;
    ax::Texture2D otherTexture;
    ax::test::RecordingProgram* builtinProgram = new ax::test::RecordingProgram();
    ax::test::RecordingProgram* customProgram = new ax::test::RecordingProgram();
    ax::backend::ProgramState* builtin = nullptr;
    ax::backend::ProgramState* custom = nullptr;
    ax::TexturedVertex vertices[4] = {};
    // Seven entries, one more than two triangles need, so a test can pass a count that is not a
    // multiple of 3 and stay within the array.
    uint16_t indices[7] = {0, 1, 2, 3, 2, 1, 0};
};

TEST_F(RenderCommandTest, MaterialIdsAreEqualForEqualTextureProgramAndBlend)
{
    const uint32_t base = material(builtin, texture, BlendFunc::ALPHA_PREMULTIPLIED);
    EXPECT_NE(base, 0u);
    EXPECT_EQ(material(builtin, texture, BlendFunc::ALPHA_PREMULTIPLIED), base);
    EXPECT_NE(material(builtin, otherTexture, BlendFunc::ALPHA_PREMULTIPLIED), base);
    EXPECT_NE(material(builtin, texture, {ax::backend::BlendFactor::ONE, ax::backend::BlendFactor::ONE}), base);

    TrianglesCommand command;
    command.getPipelineDescriptor().programState = builtin;
    command.init(0, &texture, BlendFunc::ADDITIVE, {vertices, indices, 4, 6}, Mat4(), 0);
    const auto& blend = command.getPipelineDescriptor().blendDescriptor;
    EXPECT_TRUE(blend.blendEnabled);
    EXPECT_EQ(blend.sourceAlphaBlendFactor, ax::backend::BlendFactor::SRC_ALPHA);
    EXPECT_EQ(blend.destinationRGBBlendFactor, ax::backend::BlendFactor::ONE);
}

TEST_F(RenderCommandTest, SkipBatchingFollowsTheProgramStateEachTimeTheMaterialChanges)
{
    TrianglesCommand command;
    command.getPipelineDescriptor().programState = custom;
    command.init(0, &texture, BlendFunc::ALPHA_PREMULTIPLIED, {vertices, indices, 4, 6}, Mat4(), 0);
    EXPECT_TRUE(command.isSkipBatching());
    EXPECT_EQ(command.getMaterialID(), 0u);

    // Using the same command again shows that init clears the skip flag as well as setting it, and
    // replaces the id 0.
    command.getPipelineDescriptor().programState = builtin;
    command.init(0, &texture, BlendFunc::ALPHA_PREMULTIPLIED, {vertices, indices, 4, 6}, Mat4(), 0);
    EXPECT_FALSE(command.isSkipBatching());
    EXPECT_EQ(command.getMaterialID(), material(builtin, texture, BlendFunc::ALPHA_PREMULTIPLIED));
}

TEST_F(RenderCommandTest, IndexCountsAreTrimmedToWholeTrianglesAndOversizedSetsRefused)
{
    TrianglesCommand command;
    command.getPipelineDescriptor().programState = builtin;
    command.init(0, &texture, BlendFunc::DISABLE, {vertices, indices, 4, 7}, Mat4(), 0);
    EXPECT_EQ(command.getIndexCount(), 6u);
    EXPECT_EQ(log.texts(), std::vector<std::string>{"Resize indexCount from 7 to 6, size must be multiple times of 3\n"});

    log.clear();
    // A 16-bit index reaches vertices 0 to 65535, so 65536 vertices are accepted and 65537 are
    // refused with both counts at 0. The arrays hold just 4 vertices and 7 indices, so these calls
    // rely on init not reading as many elements as the counts claim.
    command.init(0, &texture, BlendFunc::DISABLE, {vertices, indices, 65537, 6}, Mat4(), 0);
    EXPECT_EQ(command.getVertexCount(), 0u);
    EXPECT_EQ(command.getIndexCount(), 0u);
    EXPECT_TRUE(log.contains("[TrianglesCommand]"));
    command.init(0, &texture, BlendFunc::DISABLE, {vertices, indices, 65536, 98304}, Mat4(), 0);
    EXPECT_EQ(command.getIndexCount(), 98304u);
}

TEST_F(RenderCommandTest, QuadCommandsShareOneIndexArrayThatGrowsByAQuarterUpToItsCap)
{
    std::vector<ax::TexturedQuad> quads(11000);
    QuadCommand first;
    first.getPipelineDescriptor().programState = builtin;
    first.init(0, &texture, BlendFunc::DISABLE, quads.data(), 10, Mat4(), 0);
    // Ten quads need 10 * 6 = 60 indices, and a quarter more would be 75, so 2560 shows that small
    // requests get a larger minimum.
    EXPECT_EQ(QuadCommand::getSharedIndicesCapacity(), 2560);
    EXPECT_EQ(first.getIndexCount(), 60u);
    EXPECT_EQ(first.getVertexCount(), 40u);
    const uint16_t* firstIndices = first.getIndices();
    EXPECT_EQ(std::vector<uint16_t>(firstIndices + 6, firstIndices + 12), (std::vector<uint16_t>{4, 5, 6, 7, 6, 5}));

    QuadCommand second;
    second.getPipelineDescriptor().programState = builtin;
    second.init(0, &texture, BlendFunc::DISABLE, quads.data(), 500, Mat4(), 0);
    // 500 * 6 = 3000 indices do not fit in 2560, so a new array of 3000 + 750 = 3750 takes over.
    EXPECT_EQ(QuadCommand::getSharedIndicesCapacity(), 3750);
    // The first command's array stays valid until the command that retired it goes.
    EXPECT_EQ(firstIndices[59], 37);

    QuadCommand huge;
    huge.getPipelineDescriptor().programState = builtin;
    huge.init(0, &texture, BlendFunc::DISABLE, quads.data(), 11000, Mat4(), 0);
    // 11000 * 6 = 66000 indices exceed the cap of 65536. That cap holds 65536 / 6 = 10922 whole
    // quads, so the command keeps 65532 indices.
    EXPECT_EQ(QuadCommand::getSharedIndicesCapacity(), 65536);
    EXPECT_EQ(huge.getIndexCount(), 10922u * 6);
    EXPECT_TRUE(log.contains("[QuadCommand]"));
    const uint16_t* hugeIndices = huge.getIndices();
    EXPECT_EQ(hugeIndices[10921 * 6 + 3], uint16_t(10921 * 4 + 3));

    // After the array is freed, a command that still thinks its size fits asks for a new one.
    QuadCommand::releaseSharedIndices();
    first.init(0, &texture, BlendFunc::DISABLE, quads.data(), 10, Mat4(), 0);
    ASSERT_NE(first.getIndices(), nullptr);
    EXPECT_EQ(QuadCommand::getSharedIndicesCapacity(), 2560);
}

TEST_F(RenderCommandTest, CustomCommandOwnsItsBuffersAndAMoveTakesThemAlong)
{
    ax::CustomCommand command;
    ax::backend::Buffer* vertices = command.createVertexBuffer(24, 100, ax::backend::BufferUsage::DYNAMIC);
    ax::backend::Buffer* indices = command.createIndexBuffer(ax::backend::IndexFormat::U_INT, 10,
                                                             ax::backend::BufferUsage::STATIC);
    ASSERT_NE(vertices, nullptr);
    EXPECT_EQ(vertices->getSize(), 2400u);
    EXPECT_EQ(indices->getSize(), 40u);
    EXPECT_EQ(command.getIndexSize(), 4u);
    EXPECT_EQ(command.getVertexDrawCount(), 100u);
    EXPECT_EQ(command.getIndexDrawCount(), 10u);
    command.getPipelineDescriptor().programState = builtin;
    int called = 0;
    command.setBeforeCallback([&] { ++called; });

    ax::CustomCommand moved(std::move(command));
    EXPECT_EQ(moved.getVertexBuffer(), vertices);
    EXPECT_EQ(moved.getIndexBuffer(), indices);
    EXPECT_EQ(moved.getPipelineDescriptor().programState, builtin);
    // The moved-from command must let go of its buffer and program state, or both destructors
    // would release the same references.
    EXPECT_EQ(command.getVertexBuffer(), nullptr);
    EXPECT_EQ(command.getPipelineDescriptor().programState, nullptr);
    EXPECT_EQ(moved.getIndexCapacity(), 10u);
    moved.getBeforeCallback()();
    EXPECT_EQ(called, 1);

    // Setting the buffer it holds keeps the one reference it owns.
    moved.setVertexBuffer(vertices);
    // Releasing the old buffer before retaining the new one would destroy it here, since both are
    // the same object with a count of 1.
    EXPECT_EQ(vertices->getReferenceCount(), 1u);
}

}
