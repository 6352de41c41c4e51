/*
 * Feeds commands to the renderer on a recording device and checks which draws, passes and buffer
 * contents come out. The fixture's helpers build commands and queue them; render() sorts, batches
 * and runs them, and the recorded draws are read afterwards. The renderer keeps pointers to queued
 * commands and their vertices, so the fixture owns that storage and must keep it in place until
 * the render. QuadRunTest covers quads handed over without a command each, and the last test runs
 * a renderer that has no device at all.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "base/Camera.h"
#include "base/Scene.h"
#include "renderer/commands/CallbackCommand.h"
#include "renderer/commands/CustomCommand.h"
#include "renderer/commands/GroupCommand.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"
#include "renderer/commands/TrianglesCommand.h"
#include "renderer/backend/ProgramState.h"
#include "support/RecordingDevice.h"
#include "support/SceneGraphFixture.h"

namespace {

using ax::CallbackCommand;
using ax::CustomCommand;
using ax::Mat4;
using ax::Renderer;
using ax::TrianglesCommand;
using ax::backend::PixelFormat;
using Names = std::vector<std::string>;

class RendererTest : public ax::test::SceneGraphFixture {
protected:
    void SetUp() override
    {
        SceneGraphFixture::SetUp();
        // The recording device has to be in place before the renderer's init, which takes its
        // command buffer and batch buffers from the driver.
        device = std::make_unique<ax::test::RecordingDeviceScope>();
        renderer = std::make_unique<Renderer>();
        renderer->init();
        // Read only after init, since the driver's commandBuffer belongs to the renderer
        // initialised last. A test that starts a second renderer has to read it again.
        gpu = device->driver->commandBuffer;
        // Most tests look only at the draws; the one that checks the sequence of passes turns the
        // events on again.
        gpu->recordEvents = false;
        // 5 is below 39 and counts as a built-in program, which batches. The larger id stands for
        // a custom program, whose commands draw alone.
        builtin = makeState(5);
        custom = makeState(0xABCDEF0123ull);
        texture = makeTexture();
        otherTexture = makeTexture();
        vertices.resize(4);
    }

    void TearDown() override
    {
        // The renderer goes first, while the states and textures its commands refer to still
        // exist; the device goes after all of them.
        renderer.reset();
        for (ax::backend::ProgramState* state : states)
            state->release();
        for (ax::Texture2D* t : textures)
            t->release();
        device.reset();
        SceneGraphFixture::TearDown();
    }

    ax::backend::ProgramState* makeState(uint64_t programId)
    {
        auto* program = new ax::test::RecordingProgram();
        // An id below 39 doubles as the program type. Any other id gets type 4096 and is kept
        // whole as the program id, since it may not fit into 32 bits.
        program->setProgramIds(programId < 39 ? uint32_t(programId) : 4096, programId);
        states.push_back(new ax::backend::ProgramState(program));
        // The state keeps the program alive from here on. The state itself belongs to the fixture
        // until TearDown.
        program->release();
        return states.back();
    }

    ax::Texture2D* makeTexture()
    {
        auto* made = new ax::Texture2D();
        // The pixel's value does not matter, as nothing is rasterised; tests only need textures
        // that are distinct objects.
        const uint8_t pixel[4] = {};
        made->initWithData(pixel, 4, PixelFormat::RGBA8, PixelFormat::RGBA8, 1, 1);
        textures.push_back(made);
        return made;
    }

    // A quad-like triangles command queued at the order.
    TrianglesCommand* triangles(ax::backend::ProgramState* state, float order = 0, ax::Texture2D* with = nullptr,
                                ax::BlendFunc blend = ax::BlendFunc::ALPHA_PREMULTIPLIED, uint32_t vertexCount = 4)
    {
        // A deque does not move its elements when it grows at the end, so the pointers already
        // given to the renderer stay valid.
        TrianglesCommand& command = commands.emplace_back();
        command.getPipelineDescriptor().programState = state;
        // Growing may move the vertices while queued commands still point at the old ones, so
        // within one render the largest command has to be queued first. The resize also has to
        // come before the data pointer is taken below.
        if (vertices.size() < vertexCount)
            vertices.resize(vertexCount);
        // There are six indices whatever the vertex count is, so a large count fills the vertex
        // buffer without changing the expected draw count.
        const TrianglesCommand::Triangles data{vertices.data(), indices, vertexCount, 6};
        command.init(order, with ? with : texture, blend, data, Mat4(), 0);
        renderer->addCommand(&command);
        return &command;
    }

    CallbackCommand* callback(Names& log, std::string name, float order = 0)
    {
        CallbackCommand* command = renderer->nextCallbackCommand();
        command->setGlobalOrder(order);
        // The name is copied because the function runs in render(), long after this call returned.
        // The log is taken by reference and has to outlive the render.
        command->func = [&log, name] { log.push_back(name); };
        renderer->addCommand(command);
        return command;
    }

    CustomCommand* customCommand(float order = 0)
    {
        CustomCommand& command = customs.emplace_back();
        command.init(order, Mat4(), 0);
        command.getPipelineDescriptor().programState = builtin;
        // Six indices, the same as one quad, so a custom draw shows up as 6 in drawnCounts.
        command.setIndexDrawInfo(0, 6);
        renderer->addCommand(&command);
        return &command;
    }

    // One entry per draw in the order of drawing. For indexed draws the count is in indices, so a
    // batch of three quads gives 18.
    std::vector<size_t> drawnCounts() const
    {
        std::vector<size_t> counts;
        for (const auto& draw : gpu->draws)
            counts.push_back(draw.count);
        return counts;
    }

    std::unique_ptr<ax::test::RecordingDeviceScope> device;
    std::unique_ptr<Renderer> renderer;
    // Owned by the driver and valid only until the device is reset.
    ax::test::RecordingCommandBuffer* gpu = nullptr;
    std::vector<ax::backend::ProgramState*> states;
    std::vector<ax::Texture2D*> textures;
    ax::backend::ProgramState* builtin = nullptr;
    ax::backend::ProgramState* custom = nullptr;
    ax::Texture2D* texture = nullptr;
    ax::Texture2D* otherTexture = nullptr;
    std::vector<ax::TexturedVertex> vertices;
    // The two triangles of a quad. Tests compare staged indices with these plus the number of
    // vertices staged before the command.
    uint16_t indices[6] = {0, 1, 2, 3, 2, 1};
    // Commands stay here until the fixture dies, so their addresses hold across several renders in
    // one test.
    std::deque<TrianglesCommand> commands;
    std::deque<CustomCommand> customs;
};

TEST_F(RendererTest, CommandsRunByGlobalOrderKeepingTheOrderOfAdditionWithinOneOrder)
{
    Names log;
    callback(log, "1", 1);
    callback(log, "0a", 0);
    callback(log, "-1", -1);
    callback(log, "0b", 0);
    callback(log, "2", 2);
    callback(log, "-1b", -1);
    renderer->render();
    // Within order -1 the command "-1" was added before "-1b", and within order 0 "0a" came before
    // "0b"; an unstable sort could swap either pair.
    EXPECT_EQ(log, (Names{"-1", "-1b", "0a", "0b", "1", "2"}));
}

TEST_F(RendererTest, TransparentThreeDCommandsRunFarthestFirstAfterOpaqueOnes)
{
    installView(ax::Director::Projection::_2D);
    ax::Camera* camera = ax::Camera::create();
    // Set before any command is initialised, so that depth is measured from this camera. It looks
    // along negative z, which puts z = -9 at depth 9.
    ax::Camera::setVisitingCamera(camera);
    Names log;
    const auto queue3D = [&](const std::string& name, float z, bool transparent) {
        CallbackCommand* command = renderer->nextCallbackCommand();
        Mat4 transform;
        Mat4::createTranslation(0, 0, z, &transform);
        command->init(0, transform, ax::Node::FLAGS_RENDER_AS_3D);
        command->setTransparent(transparent);
        command->func = [&log, name] { log.push_back(name); };
        renderer->addCommand(command);
    };
    queue3D("depth 5", -5, true);
    queue3D("depth 9", -9, true);
    queue3D("opaque", -20, false);
    queue3D("depth 1", -1, true);
    callback(log, "2d");
    renderer->render();
    // The visiting camera is static state and would otherwise carry over into later tests.
    ax::Camera::setVisitingCamera(nullptr);
    // The 2D callback has the same global order 0 as the others but runs after all 3D commands.
    EXPECT_EQ(log, (Names{"opaque", "depth 9", "depth 5", "depth 1", "2d"}));
}

TEST_F(RendererTest, GroupQueueIsDrawnInPlaceWithTheStateRestoredAfterwards)
{
    Names log;
    std::vector<bool> depthTest;
    callback(log, "before");
    ax::GroupCommand* group = renderer->nextGroupCommand();
    group->init(0);
    renderer->addCommand(group);
    // From here to popGroup commands go into the group's own queue. The group command was added to
    // the outer queue before, and that fixes where this content is drawn.
    renderer->pushGroup(group->getRenderQueueID());
    CallbackCommand* inner = renderer->nextCallbackCommand();
    inner->init(0, Mat4(), ax::Node::FLAGS_RENDER_AS_3D);
    inner->setTransparent(false);
    inner->func = [&] {
        log.push_back("inner 3D");
        depthTest.push_back(renderer->getDepthTest());
    };
    renderer->addCommand(inner);
    renderer->popGroup();
    CallbackCommand* after = callback(log, "after");
    // Replaces the function that callback() installed, so that the depth test is sampled while the
    // command runs.
    after->func = [&] {
        log.push_back("after");
        depthTest.push_back(renderer->getDepthTest());
    };

    // A queue no group command leads to is emptied without being drawn.
    const int32_t orphan = renderer->createRenderQueue();
    renderer->pushGroup(orphan);
    CallbackCommand* orphanCommand = callback(log, "orphan");
    renderer->popGroup();

    // Differs on purpose from what 2D commands run with, so that the check after the render can
    // tell restored state from leftover state.
    renderer->setDepthTest(true);
    renderer->render();
    EXPECT_EQ(log, (Names{"before", "inner 3D", "after"}));
    // True inside the opaque 3D command of the group, false again for the 2D command that follows
    // it.
    EXPECT_EQ(depthTest, (std::vector<bool>{true, false}));
    // The state from before the render is back.
    EXPECT_TRUE(renderer->getDepthTest());

    log.clear();
    // A second render with nothing queued must run nothing: the first one emptied the queues.
    renderer->render();
    EXPECT_TRUE(log.empty());

    // Pooled commands come back, the undrawn one too.
    std::vector<CallbackCommand*> pooled;
    // Four callback commands were taken above: before, inner, after and orphan. Taking four again
    // must therefore bring the orphan back.
    for (int i = 0; i < 4; ++i)
        pooled.push_back(renderer->nextCallbackCommand());
    EXPECT_NE(std::find(pooled.begin(), pooled.end(), orphanCommand), pooled.end());
    // Queued once more so that the last render takes them back into the pool.
    for (CallbackCommand* command : pooled)
        renderer->addCommand(command);

    ax::GroupCommand* again = renderer->nextGroupCommand();
    EXPECT_EQ(again, group);
    const int32_t id = again->getRenderQueueID();
    again->init(0);
    // A reused group command keeps its render queue through init, so reuse needs no new queue.
    EXPECT_EQ(again->getRenderQueueID(), id);
    renderer->addCommand(again);
    renderer->render();
}

TEST_F(RendererTest, EqualMaterialsMergeFromTheFirstCommandAndOtherCommandsSplitThem)
{
    triangles(builtin);
    triangles(builtin);
    triangles(builtin);
    renderer->render();
    EXPECT_EQ(drawnCounts(), (std::vector<size_t>{18}));
    EXPECT_EQ(renderer->getDrawnBatches(), 1u);
    // The vertices drawn are counted by index: three quads hold 12 vertices but count as 18.
    EXPECT_EQ(renderer->getDrawnVertices(), 18u);

    gpu->clearRecords();
    triangles(builtin);
    customCommand();
    triangles(builtin);
    triangles(builtin, 0, otherTexture);
    renderer->render();
    // The custom command ends the first batch, and the different texture keeps the last command
    // out of the batch before it.
    EXPECT_EQ(drawnCounts(), (std::vector<size_t>{6, 6, 6, 6}));
    ASSERT_EQ(gpu->draws.size(), 4u);
    // The later batches start where the earlier ones of their flush end.
    EXPECT_EQ(gpu->draws[3].offset, 12u);
}

TEST_F(RendererTest, SkipBatchingCommandsDrawAloneAndNothingJoinsThem)
{
    TrianglesCommand* skipping = triangles(custom);
    triangles(builtin);
    triangles(builtin);
    triangles(custom);
    triangles(custom);
    renderer->render();
    EXPECT_TRUE(skipping->isSkipBatching());
    // The two built-in commands merge into 12, whereas the two custom ones at the end stay apart
    // although their material is the same.
    EXPECT_EQ(drawnCounts(), (std::vector<size_t>{6, 12, 6, 6}));
    ASSERT_EQ(gpu->draws.size(), 4u);
    EXPECT_EQ(gpu->draws[0].programState, custom);
    EXPECT_EQ(gpu->draws[1].programState, builtin);
    // Offsets are in bytes of 16-bit indices.
    EXPECT_EQ(gpu->draws[3].offset, 48u);
}

TEST_F(RendererTest, BatchesFlushBeforeACommandThatWouldOverflowTheVertexBuffer)
{
    // Four times 16384 is 65536 vertices, the most that 16-bit indices can address, and this still
    // fits into a single batch.
    for (int i = 0; i < 4; ++i)
        triangles(builtin, 0, nullptr, ax::BlendFunc::ALPHA_PREMULTIPLIED, 16384);
    renderer->render();
    EXPECT_EQ(drawnCounts(), (std::vector<size_t>{24}));

    gpu->clearRecords();
    renderer->endFrame();
    for (int i = 0; i < 4; ++i)
        triangles(builtin, 0, nullptr, ax::BlendFunc::ALPHA_PREMULTIPLIED, 16384);
    // A single vertex more would make 65537, so the four commands before it have to be drawn
    // first.
    triangles(builtin, 0, nullptr, ax::BlendFunc::ALPHA_PREMULTIPLIED, 1);
    renderer->render();
    EXPECT_EQ(drawnCounts(), (std::vector<size_t>{24, 6}));
    // The second flush staged only the last command: its indices start again at vertex 0.
    const auto* indexBuffer = static_cast<const ax::test::RecordingBuffer*>(gpu->draws[1].indexBuffer);
    const auto* held = reinterpret_cast<const uint16_t*>(indexBuffer->contents.data());
    // Both flushes write to the same buffer and its contents are read after the render, so what is
    // seen here is the later upload.
    EXPECT_EQ(std::vector<uint16_t>(held, held + 6), std::vector<uint16_t>(indices, indices + 6));
    EXPECT_EQ(gpu->draws[1].offset, 0u);
}

TEST_F(RendererTest, BatchedVerticesArePreTransformedAndIndicesOffsetPerCommand)
{
    vertices[0].position = ax::Vec3(1, 2, 0);
    // Created first but queued second, so its vertices have to be staged behind those of the plain
    // command.
    TrianglesCommand& moved = commands.emplace_back();
    moved.getPipelineDescriptor().programState = builtin;
    Mat4 translation;
    Mat4::createTranslation(10, 20, 0, &translation);
    triangles(builtin);
    moved.init(0, texture, ax::BlendFunc::ALPHA_PREMULTIPLIED, {vertices.data(), indices, 4, 6}, translation, 0);
    renderer->addCommand(&moved);

    std::vector<uint8_t> vertexBytes, indexBytes;
    gpu->draws.reserve(1);
    renderer->render();
    ASSERT_EQ(gpu->draws.size(), 1u);
    // Buffers are released at the end of the pass; the renderer's own batch buffers live on.
    const auto* batchVertices = static_cast<const ax::test::RecordingBuffer*>(gpu->draws[0].vertexBuffer);
    const auto* batchIndices = static_cast<const ax::test::RecordingBuffer*>(gpu->draws[0].indexBuffer);
    // A flush writes what it staged as a new store, so that it never waits for an earlier draw.
    ASSERT_EQ(batchVertices->lastUpdateLength, 8 * sizeof(ax::TexturedVertex));
    // Both commands are staged together and written once, not once per command.
    EXPECT_EQ(batchVertices->updates, 1u);
    const auto* staged = reinterpret_cast<const ax::TexturedVertex*>(batchVertices->contents.data());
    EXPECT_EQ(staged[0].position, ax::Vec3(1, 2, 0));
    // The first vertex of the second command: (1, 2, 0) moved by (10, 20, 0).
    EXPECT_EQ(staged[4].position, ax::Vec3(11, 22, 0));
    const auto* stagedIndices = reinterpret_cast<const uint16_t*>(batchIndices->contents.data());
    // Four vertices were staged before this command, so 0 1 2 3 2 1 becomes 4 5 6 7 6 5.
    EXPECT_EQ(std::vector<uint16_t>(stagedIndices + 6, stagedIndices + 12), (std::vector<uint16_t>{4, 5, 6, 7, 6, 5}));
}

// Quads handed over one by one: transformed at once, joined into one command while material,
// order and queue stay the same, and drawn exactly where a command of their own would be.
class QuadRunTest : public RendererTest {
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        // Later flushes overwrite the batch buffers, so each draw has to keep a copy of its bytes
        // for drawnQuads to read.
        gpu->keepDrawnContents = true;
    }

    // A material command at the order; its triangles are never drawn themselves.
    TrianglesCommand* material(ax::backend::ProgramState* state, float order = 0, ax::Texture2D* with = nullptr)
    {
        // Not added to the renderer: it only describes the material, order and queue-independent
        // settings for addQuad, and can be used again in later frames.
        TrianglesCommand& command = commands.emplace_back();
        command.getPipelineDescriptor().programState = state;
        command.initMaterial(order, with ? with : texture, ax::BlendFunc::ALPHA_PREMULTIPLIED, 0);
        return &command;
    }

    // A unit quad with its corners at x = id, so that the drawn vertices tell the quads apart.
    void quad(const TrianglesCommand* of, float id, float dx = 0)
    {
        ax::TexturedQuad q{};
        q.tl.position = ax::Vec3(id, 1, 0);
        q.bl.position = ax::Vec3(id, 0, 0);
        q.tr.position = ax::Vec3(id + 1, 1, 0);
        q.br.position = ax::Vec3(id + 1, 0, 0);
        Mat4 move;
        Mat4::createTranslation(dx, 0, 0, &move);
        renderer->addQuad(*of, q, move);
    }

    // The x of each drawn quad's top-left corner, draw by draw (keepDrawnContents on).
    std::vector<std::vector<float>> drawnQuads() const
    {
        std::vector<std::vector<float>> result;
        for (const auto& draw : gpu->draws) {
            const auto* held = reinterpret_cast<const ax::TexturedVertex*>(draw.vertexBytes.data());
            const auto* heldIndices = reinterpret_cast<const uint16_t*>(draw.indexBytes.data());
            std::vector<float> xs;
            // A draw without enough index bytes, such as a custom command that has no index
            // buffer, adds an empty list. It still takes its place, so expectations show it as {}.
            if (draw.indexBytes.size() >= (draw.offset + draw.count * 2)) {
                // The offset is in bytes and the indices are two bytes wide. Offset 12 with count
                // 12 therefore visits indices 6 and 12, the first one of each quad.
                for (size_t i = draw.offset / 2; i < draw.offset / 2 + draw.count; i += 6)
                    xs.push_back(held[heldIndices[i]].position.x);
            }
            result.push_back(xs);
        }
        return result;
    }
};

TEST_F(QuadRunTest, QuadsOfOneMaterialJoinOneCommandTransformedWhenAdded)
{
    const TrianglesCommand* plain = material(builtin);
    quad(plain, 0, 10);
    quad(plain, 1, 20);
    quad(plain, 2);
    // Adding quads only stores them; nothing is drawn before render().
    EXPECT_EQ(renderer->getDrawnBatches(), 0u);
    renderer->render();
    EXPECT_EQ(drawnCounts(), (std::vector<size_t>{18}));
    // The corner is the id plus the move: 0 + 10, 1 + 20 and 2 + 0.
    EXPECT_EQ(drawnQuads(), (std::vector<std::vector<float>>{{10, 21, 2}}));
    const auto* buffer = static_cast<const ax::test::RecordingBuffer*>(gpu->draws[0].vertexBuffer);
    // Three quads of four vertices each, written in one update.
    EXPECT_EQ(buffer->lastUpdateLength, 12 * sizeof(ax::TexturedVertex));
    EXPECT_EQ(gpu->draws[0].programState, builtin);

    // The store is the frame's: the next frame starts it again.
    gpu->clearRecords();
    quad(plain, 5);
    renderer->render();
    // Only the new quad appears, so neither the three earlier ones nor their vertices are drawn
    // again.
    EXPECT_EQ(drawnQuads(), (std::vector<std::vector<float>>{{5}}));
}

TEST_F(QuadRunTest, RunsKeepTheDrawingOrderOfCommandsOrdersAndQueues)
{
    const TrianglesCommand* plain = material(builtin);
    const TrianglesCommand* other = material(builtin, 0, otherTexture);
    const TrianglesCommand* late = material(builtin, 1);
    const TrianglesCommand* early = material(builtin, -1);

    quad(plain, 0);
    customCommand();
    quad(plain, 1);
    // The other texture sits between quads 1 and 3, so these two may not join although they share
    // a material.
    quad(other, 2);
    quad(plain, 3);
    quad(late, 4);
    // Comes between the two quads of order 1 and ends their run when added; sorting later brings
    // the two runs together again.
    quad(early, 5);
    quad(late, 6);
    renderer->render();
    // Order -1 first, then order 0 split by the custom command and the other texture, then order 1:
    // the two runs of order 1 are consecutive and merge when drawn.
    EXPECT_EQ(drawnQuads(), (std::vector<std::vector<float>>{{5}, {0}, {}, {1}, {2}, {3}, {4, 6}}));

    gpu->clearRecords();
    auto* group = renderer->nextGroupCommand();
    quad(plain, 0);
    renderer->addCommand(group);
    renderer->pushGroup(group->getRenderQueueID());
    quad(plain, 1);
    renderer->popGroup();
    // Has the same material as quad 0. Joining that run would draw it before the group's content,
    // which was queued earlier.
    quad(plain, 2);
    renderer->render();
    // The grouped quad draws at the group's place; the quad after the group does not join the first.
    EXPECT_EQ(drawnQuads(), (std::vector<std::vector<float>>{{0}, {1}, {2}}));
}

TEST_F(QuadRunTest, RunLongerThanOneBatchGoesOnInTheNextCommand)
{
    const TrianglesCommand* plain = material(builtin);
    const uint32_t perBatch = Renderer::kBatchVertexCapacity / 4;
    // The bound is inclusive, so one quad more than fits into a batch is added.
    for (uint32_t i = 0; i <= perBatch; ++i)
        quad(plain, float(i));
    renderer->render();
    EXPECT_EQ(drawnCounts(), (std::vector<size_t>{perBatch * 6, 6}));
    const std::vector<std::vector<float>> drawn = drawnQuads();
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].back(), float(perBatch - 1));
    // The quad that did not fit is neither lost nor split, and its indices refer to the vertices
    // of its own batch.
    EXPECT_EQ(drawn[1], std::vector<float>{float(perBatch)});
}

// Frames of quads stage the same indices again: the index buffer is written only when they grow or
// differ, and always holds what is drawn.
TEST_F(RendererTest, IndicesAreUploadedOnlyWhereTheyChangeSinceTheLastUpload)
{
    struct Frame {
        uint32_t quads;
        // Vertex count of the frame's first command. Changing it shifts the indices of the
        // commands behind it while the number of indices stays the same.
        uint32_t firstQuadVertices;
        uint32_t indexUpdates;
        // Counted in indices, not bytes, and checked only in frames that expect an upload.
        size_t lastUpload;
    };
    // The rows build on each other, since each frame is compared with what the buffer holds from
    // those before. In the last row the second command starts at vertex 3 instead of 4, so its
    // indices become 3 4 5 6 5 4 and all 12 are written again.
    const Frame frames[] = {
        {2, 4, 1, 12}, // two quads: everything is new
        {2, 4, 0, 0},  // the same two: nothing to write
        {3, 4, 1, 18}, // one more: the whole run as a new store
        {1, 4, 0, 0},  // fewer: what is held already starts right
        {2, 3, 1, 12}, // a shorter first command moves the indices of the one after it
    };
    const ax::test::RecordingBuffer* indexBuffer = nullptr;
    for (const Frame& frame : frames) {
        SCOPED_TRACE(frame.quads);
        gpu->clearRecords();
        triangles(builtin, 0, nullptr, ax::BlendFunc::ALPHA_PREMULTIPLIED, frame.firstQuadVertices);
        for (uint32_t i = 1; i < frame.quads; ++i)
            triangles(builtin);
        // The buffer is known only once a draw has named it, so the first frame counts its updates
        // from zero.
        const uint32_t updatesBefore = indexBuffer ? indexBuffer->updates : 0;
        renderer->render();
        renderer->endFrame();
        ASSERT_EQ(gpu->draws.size(), 1u);
        indexBuffer = static_cast<const ax::test::RecordingBuffer*>(gpu->draws[0].indexBuffer);
        EXPECT_EQ(indexBuffer->updates - updatesBefore, frame.indexUpdates);
        if (frame.indexUpdates) {
            EXPECT_EQ(indexBuffer->lastUpdateLength, frame.lastUpload * sizeof(uint16_t));
        }
        const auto* held = reinterpret_cast<const uint16_t*>(indexBuffer->contents.data());
        for (uint32_t quad = 0; quad < frame.quads; ++quad) {
            // The first command starts at vertex 0, the second after the first one's vertices, and
            // later ones four further each. In the frame of three quads the bases are 0, 4 and 8.
            const uint16_t base = uint16_t(quad == 0 ? 0 : frame.firstQuadVertices + (quad - 1) * 4);
            for (int i = 0; i < 6; ++i)
                ASSERT_EQ(held[quad * 6 + i], base + indices[i]) << quad << " " << i;
        }
    }
}

TEST_F(RendererTest, ClearRunsAsAPassInQueueOrderWithTheGivenValues)
{
    gpu->recordEvents = true;
    // Queued before both clears but at order 0, so it has to run after them.
    triangles(builtin);
    renderer->setScissorTest(true);
    // The fraction is there to show that the rectangle is cut down to whole pixels: 1.9 arrives as
    // 1.
    renderer->setScissorRect(1.9f, 2, 30, 40);
    renderer->clear(ax::backend::TargetBufferFlags::ALL, ax::Color4F(0.25f, 0.5f, 0.75f, 1), 1, 7, -10000);
    renderer->clear(ax::backend::TargetBufferFlags::DEPTH, ax::Color4F(1, 1, 1, 1), 0.5f, 0, -5000);
    renderer->render();
    // The number after "pass" follows the buffers being cleared: 63 for ALL, 16 for DEPTH and 0
    // for the draw, which clears nothing.
    EXPECT_EQ(gpu->events, (Names{"pass 63", "endPass", "pass 16", "endPass", "pass 0", "draw elements 6", "endPass"}));
    ASSERT_EQ(gpu->passes.size(), 3u);
    const ax::backend::RenderPassDescriptor& all = gpu->passes[0].descriptor;
    EXPECT_EQ(all.clearColorValue[2], 0.75f);
    EXPECT_EQ(all.clearDepthValue, 1.0f);
    EXPECT_EQ(all.clearStencilValue, 7.0f);
    EXPECT_TRUE(gpu->passes[0].scissorEnabled);
    EXPECT_EQ(gpu->passes[0].scissor[0], 1.0f);
    // Only the named buffer's value is set.
    EXPECT_EQ(gpu->passes[1].descriptor.clearColorValue[0], 0.0f);
    EXPECT_EQ(gpu->passes[1].descriptor.clearDepthValue, 0.5f);
}

TEST_F(RendererTest, DepthFlagsFollowTheRenderTargetsAttachments)
{
    // Queues an opaque 3D command, which asks for depth testing, renders at once and returns the
    // flags its draw ended up with.
    const auto drawOpaque3D = [&] {
        CustomCommand& command = customs.emplace_back();
        command.init(0, Mat4(), ax::Node::FLAGS_RENDER_AS_3D);
        command.setTransparent(false);
        renderer->addCommand(&command);
        renderer->render();
        return gpu->draws.back().depthStencil.flags;
    };
    using Flags = ax::backend::DepthStencilFlags;
    EXPECT_EQ(drawOpaque3D(), Flags::ALL);

    ax::backend::RenderTarget* offscreen = renderer->getOffscreenRenderTarget();
    renderer->setRenderTarget(offscreen);
    // The offscreen target has no attachments yet, so the depth and stencil flags that the same
    // command got on the default target are dropped.
    EXPECT_EQ(drawOpaque3D(), Flags::NONE);
    EXPECT_EQ(gpu->draws.back().target, offscreen);
    // Only the presence of an attachment counts here, so any texture will do.
    offscreen->setStencilAttachment(texture->getBackendTexture());
    EXPECT_EQ(drawOpaque3D(), Flags::STENCIL_TEST);
    renderer->setRenderTarget(renderer->getDefaultRenderTarget());
}

TEST_F(RendererTest, CustomCommandsDrawByTheirDrawTypeBetweenTheirCallbacks)
{
    Names log;
    CustomCommand* elements = customCommand();
    elements->setBeforeCallback([&] { log.push_back("before"); });
    // The number of draws is read when the callback runs. "after 1" shows that the draw had been
    // recorded by then, and that the other two commands had not started.
    elements->setAfterCallback([&] { log.push_back("after " + std::to_string(gpu->draws.size())); });
    CustomCommand* instanced = customCommand();
    instanced->setDrawType(CustomCommand::DrawType::ELEMENT_INSTANCED);
    // Three instances of the six indices from customCommand count as 18 vertices, even without an
    // instance buffer.
    instanced->setInstanceBuffer(nullptr, 3);
    CustomCommand* arrays = customCommand();
    arrays->setDrawType(CustomCommand::DrawType::ARRAY);
    arrays->setVertexDrawInfo(2, 5);
    arrays->setPrimitiveType(ax::backend::PrimitiveType::LINE_STRIP);
    arrays->setWireframe(true);
    renderer->render();

    EXPECT_EQ(log, (Names{"before", "after 1"}));
    ASSERT_EQ(gpu->draws.size(), 3u);
    EXPECT_STREQ(gpu->draws[0].kind, "elements");
    EXPECT_STREQ(gpu->draws[1].kind, "instanced");
    EXPECT_EQ(gpu->draws[1].instanceCount, 3);
    EXPECT_STREQ(gpu->draws[2].kind, "arrays");
    EXPECT_EQ(gpu->draws[2].start, 2u);
    EXPECT_TRUE(gpu->draws[2].wireframe);
    EXPECT_EQ(renderer->getDrawnBatches(), 3u);
    // Indexed, instanced and array draws add up as 6, 6 * 3 and 5.
    EXPECT_EQ(renderer->getDrawnVertices(), 6u + 18u + 5u);
}

TEST_F(RendererTest, VisibilityIsTestedOnlyForTheRunningScenesDefaultCamera)
{
    installView(ax::Director::Projection::_2D);
    const Mat4 identity;
    // No scene is running and no camera is being visited, so nothing is culled.
    EXPECT_TRUE(renderer->checkVisibility(identity, ax::Size(10, 10)));

    ax::Scene* scene = ax::Scene::create();
    director->runWithScene(scene);
    // The scene handed to runWithScene becomes the running one in the main loop, so a turn of it
    // is needed before its camera can be used for culling.
    director->mainLoop();
    ax::Camera::setVisitingCamera(scene->getDefaultCamera());
    struct Case {
        float x;
        float y;
        bool visible;
    };
    // The translation places the lower left corner of a 20 by 20 box. At x = -9 the box spans -9
    // to 11 and touches the view; at x = -25 it ends at -5 and does not.
    const Case cases[] = {
        {100, 100, true},
        {-9, 0, true},    // the right half still reaches into view
        {-25, 0, false},  // wholly left of the view
        {1530, 850, true},
        {1600, 100, false},
        {100, 900, false},
    };
    for (const Case& c : cases) {
        Mat4 transform;
        Mat4::createTranslation(c.x, c.y, 0, &transform);
        EXPECT_EQ(renderer->checkVisibility(transform, ax::Size(20, 20)), c.visible) << c.x << "," << c.y;
    }
    ax::Camera* other = ax::Camera::create();
    ax::Camera::setVisitingCamera(other);
    Mat4 far;
    Mat4::createTranslation(-5000, 0, 0, &far);
    // Far outside the view, but reported visible because the visiting camera is not the scene's
    // default one.
    EXPECT_TRUE(renderer->checkVisibility(far, ax::Size(20, 20)));
    ax::Camera::setVisitingCamera(nullptr);
}

TEST_F(RendererTest, DefaultCameraReportsAViewProjectionChangeForOneFrameAndCullingFollowsIt)
{
    installView(ax::Director::Projection::_2D);
    ax::Scene* scene = ax::Scene::create();
    director->runWithScene(scene);
    ax::Camera* camera = scene->getDefaultCamera();
    // Sets the visiting camera just for the one check and clears it again, so the main loop does
    // not run with it left set.
    const auto visibleAt = [&](float x, float y) {
        ax::Camera::setVisitingCamera(camera);
        Mat4 transform;
        Mat4::createTranslation(x, y, 0, &transform);
        const bool visible = renderer->checkVisibility(transform, ax::Size(20, 20));
        ax::Camera::setVisitingCamera(nullptr);
        return visible;
    };
    // Each change is applied right before one turn of the main loop. The flag must be true for
    // that turn and false on the next, and moving the scene counts because its camera moves along.
    const struct {
        const char* what;
        std::function<void()> change;
        bool updated;
    } frames[] = {
        {"first frame", [] {}, true},
        {"nothing moved", [] {}, false},
        {"still nothing", [] {}, false},
        {"camera moved", [&] { camera->setPositionX(camera->getPositionX() + 1000); }, true},
        {"after the move", [] {}, false},
        {"scene moved", [&] { scene->setPositionY(500); }, true},
        {"after the scene move", [] {}, false},
    };
    for (const auto& frame : frames) {
        SCOPED_TRACE(frame.what);
        frame.change();
        director->mainLoop();
        EXPECT_EQ(camera->isViewProjectionUpdated(), frame.updated);
    }
    // The view now starts at (1000, 500) in the world.
    EXPECT_FALSE(visibleAt(100, 100));
    // Relative to the moved view this is (100, 100), the position that was visible before the
    // moves.
    EXPECT_TRUE(visibleAt(1100, 600));
    // Moved back without another turn of the main loop, so the culling has to notice by itself.
    // The view now starts at (0, 500), which brings (100, 600) in and leaves (1100, 100) below it.
    camera->setPositionX(camera->getPositionX() - 1000);
    EXPECT_TRUE(visibleAt(100, 600));
    EXPECT_FALSE(visibleAt(1100, 100));
}

TEST_F(RendererTest, WithoutBatchBuffersOnlyTexturedTrianglesAreLeftOut)
{
    // Set after the fixture's own renderer was initialised, so only the renderer made below runs
    // short of buffers.
    device->driver->refuseBuffersAfter = 1;
    Renderer starved;
    starved.init();
    EXPECT_TRUE(capture.contains("[Renderer]"));
    auto* starvedGpu = device->driver->commandBuffer;
    TrianglesCommand& command = commands.emplace_back();
    command.getPipelineDescriptor().programState = builtin;
    command.init(0, texture, ax::BlendFunc::DISABLE, {vertices.data(), indices, 4, 6}, Mat4(), 0);
    starved.addCommand(&command);
    CustomCommand& drawn = customs.emplace_back();
    starved.addCommand(&drawn);
    starved.render();
    // The one draw is the custom command's; the triangles need the batch buffers and are skipped
    // without stopping the queue.
    EXPECT_EQ(starvedGpu->draws.size(), 1u);
}

TEST(RendererWithoutDevice, RunsCallbacksAndDrawsNothing)
{
    // Not a fixture test: the driver is removed first, so that init finds no device to take a
    // command buffer from.
    ax::backend::DriverBase::destroyInstance();
    Renderer renderer;
    renderer.init();
    EXPECT_EQ(renderer.getCommandBuffer(), nullptr);
    // Counts the runs of the callback below, not the clears.
    int cleared = 0;
    renderer.clear(ax::backend::TargetBufferFlags::ALL, ax::Color4F(0, 0, 0, 1), 1, 0, -10000);
    CallbackCommand* command = renderer.nextCallbackCommand();
    command->func = [&] { ++cleared; };
    renderer.addCommand(command);
    CustomCommand custom;
    renderer.addCommand(&custom);
    renderer.beginFrame();
    renderer.render();
    renderer.endFrame();
    // The clear and the custom command need a device and are passed over, while the callback still
    // runs exactly once.
    EXPECT_EQ(cleared, 1);
    EXPECT_EQ(renderer.getDrawnBatches(), 0u);
}

}
