/*
 * Checks the pools behind the skeleton batches: commands, vertices and indices are handed out
 * during a frame and start over at zero when the director's after-draw event arrives. A test
 * allocates vertices and indices, turns them into a command through addCommand, renders, and then
 * sends the event itself to end the frame. That order matters, since queued commands point into
 * pool storage that the next frame reuses. The last test covers the two-colour batch, whose
 * commands copy their triangles into GPU buffers of their own.
 */
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "base/Director.h"
#include "base/events/EventDispatcher.h"
#include "base/events/EventListenerCustom.h"
#include "platform/FileUtils.h"
#include "renderer/Renderer.h"
#include "renderer/backend/ProgramState.h"
#include "spine/SkeletonBatch.h"
#include "spine/SkeletonTwoColorBatch.h"
#include "SkeletonNodeFixture.h"

namespace spine::test {
namespace {

using Triangles = ax::TrianglesCommand::Triangles;

class SkeletonBatchTest : public SkeletonNodeTest {
protected:
    // One triangle whose vertices carry the tag in x, with indices from the batch's pool.
    SkeletonCommand* addTagged(SkeletonBatch* batch, float tag, ax::backend::ProgramState* state = nullptr)
    {
        // Filled in straight away, because a later vertex allocation can move the pool and leave
        // this pointer behind.
        ax::TexturedVertex* vertices = batch->allocateVertices(3);
        for (int k = 0; k < 3; ++k)
            vertices[k].position.x = tag;
        uint16_t* indices = batch->allocateIndices(3);
        // Indices count from the command's own first vertex, so a tagged triangle uses 0, 1, 2
        // wherever its vertices lie in the pool.
        indices[0] = 0;
        indices[1] = 1;
        indices[2] = 2;
        return batch->addCommand(director->getRenderer(), 0, pageTexture, state, ax::BlendFunc::ALPHA_PREMULTIPLIED,
                                 Triangles{vertices, indices, 3, 3}, ax::Mat4(), 0);
    }
    // Sends the frame end by hand; the batch listens for this event to reset its pools.
    void endFrame() { director->getEventDispatcher()->dispatchCustomEvent(ax::Director::EVENT_AFTER_DRAW); }
};

TEST_F(SkeletonBatchTest, PoolsGrowWithinAFrameAndCommandsHandedOutBeforeKeepTheirTriangles)
{
    SkeletonBatch* batch = SkeletonBatch::getInstance();
    // One more than the initial pool holds, which forces it to grow, to twice the size plus one.
    const uint32_t count = SkeletonBatch::kInitialCommands + 1;
    std::vector<SkeletonCommand*> commands;
    for (uint32_t i = 0; i < count; ++i)
        commands.push_back(addTagged(batch, float(i)));

    EXPECT_EQ(batch->getCommandPoolSize(), 2 * SkeletonBatch::kInitialCommands + 1);
    EXPECT_EQ(batch->getVerticesUsed(), 3 * count);
    for (uint32_t i = 0; i < count; ++i) {
        // Growing must not move the commands themselves, as the renderer's queue already points at
        // them.
        ASSERT_EQ(commands[i], &batch->getCommand(i));
        const ax::TexturedVertex* vertices = commands[i]->getVertices();
        const uint16_t* indices = commands[i]->getIndices();
        // Pointers into the pools' present storage, after all the moves.
        ASSERT_EQ(vertices[0].position.x, float(i)) << i;
        ASSERT_EQ(vertices[2].position.x, float(i)) << i;
        ASSERT_EQ(indices[0] + indices[1] + indices[2], 3) << i;
    }
    director->getRenderer()->render();
}

TEST_F(SkeletonBatchTest, AGrowingIndexPoolMovesOnlyCommandsWhoseIndicesLieInIt)
{
    SkeletonBatch* batch = SkeletonBatch::getInstance();
    // Indices that live outside the pool, static so they last until the command is rendered. A
    // pool move must leave this pointer alone and shift only those into its own storage.
    static uint16_t ownIndices[6] = {0, 1, 2, 2, 3, 0};
    ax::TexturedVertex* quad = batch->allocateVertices(4);
    SkeletonCommand* shared = batch->addCommand(director->getRenderer(), 0, pageTexture, nullptr,
                                                ax::BlendFunc::ALPHA_PREMULTIPLIED, Triangles{quad, ownIndices, 4, 6},
                                                ax::Mat4(), 0);
    SkeletonCommand* pooled = addTagged(batch, 7);
    const uint16_t* before = pooled->getIndices();
    // Far more than the pool has, so its storage moves and the contents have to come along.
    batch->allocateIndices(100000);

    EXPECT_EQ(shared->getIndices(), ownIndices);
    EXPECT_NE(pooled->getIndices(), before);
    EXPECT_EQ(pooled->getIndices()[1], 1);
    EXPECT_EQ(pooled->getIndices()[2], 2);
    director->getRenderer()->render();
}

TEST_F(SkeletonBatchTest, AfterTheFrameEndsTheNextDrawGetsCommandZeroAndVertexZeroAgain)
{
    SkeletonBatch* batch = SkeletonBatch::getInstance();
    // Taken and given back only to learn the address of the pool's first vertex, to compare with
    // after the frame.
    ax::TexturedVertex* first = batch->allocateVertices(3);
    batch->deallocateVertices(3);
    addTagged(batch, 1);
    addTagged(batch, 2);
    director->getRenderer()->render();
    endFrame();

    EXPECT_EQ(batch->getNextFreeCommand(), 0u);
    EXPECT_EQ(batch->getIndicesUsed(), 0u);
    EXPECT_EQ(addTagged(batch, 3), &batch->getCommand(0));
    EXPECT_EQ(batch->getCommand(0).getVertices(), first);
    director->getRenderer()->render();
}

TEST_F(SkeletonBatchTest, APooledCommandClonesAgainWhenItsSourceStateDiffersEvenWithTheSameProgram)
{
    auto* program = new ax::test::RecordingProgram(80);
    program->addUniform("u_MVPMatrix", {0, 0, 0});
    // The matrix fills bytes 0 to 63 and the tint the 16 bytes from 64, 80 in all, which is where
    // tintOf reads it.
    program->addUniform("u_tint", {0, 64, 0});
    auto* first = new ax::backend::ProgramState(program);
    auto* second = new ax::backend::ProgramState(program);
    program->release();
    // Equal ids in spite of different uniform values: the id alone cannot tell the pooled command
    // that its source changed.
    ASSERT_EQ(first->getBatchId(), second->getBatchId());
    const float red[4] = {1, 0, 0, 1};
    const float blue[4] = {0, 0, 1, 1};
    first->setUniform(program->getUniformLocation("u_tint"), red, sizeof(red));
    second->setUniform(program->getUniformLocation("u_tint"), blue, sizeof(blue));
    auto tintOf = [](const SkeletonCommand* command) {
        size_t size = 0;
        const uint8_t* buffer = command->getPipelineDescriptor().programState->getUniformBuffer(&size);
        float tint[4];
        std::memcpy(tint, buffer + 64, sizeof(tint));
        // Packs red and blue into one number: the red tint gives 1 * 10 + 0 = 10, the blue one 0 *
        // 10 + 1 = 1.
        return tint[0] * 10 + tint[2];
    };

    SkeletonBatch* batch = SkeletonBatch::getInstance();
    SkeletonCommand* command = addTagged(batch, 0, first);
    ax::backend::ProgramState* clone = command->getPipelineDescriptor().programState;
    EXPECT_NE(clone, first);
    EXPECT_EQ(tintOf(command), 10);
    director->getRenderer()->render();
    endFrame();

    // Same slot, same source state: the clone from the last frame is kept instead of made again.
    EXPECT_EQ(addTagged(batch, 0, first), command);
    EXPECT_EQ(command->getPipelineDescriptor().programState, clone);
    director->getRenderer()->render();
    endFrame();

    // Another source in the same slot: keeping the old clone would draw with red's 10 where blue's
    // 1 is due.
    EXPECT_EQ(addTagged(batch, 0, second), command);
    EXPECT_EQ(tintOf(command), 1);
    director->getRenderer()->render();
    first->release();
    second->release();
}

TEST_F(SkeletonBatchTest, DestroyingTheBatchRemovesOnlyItsOwnFrameEndListener)
{
    int otherCalls = 0;
    // Listens to the same event, so removing by event name instead of by listener would silence it
    // too.
    director->getEventDispatcher()->addCustomEventListener(ax::Director::EVENT_AFTER_DRAW,
                                                           [&](ax::EventCustom*) { ++otherCalls; });
    SkeletonBatch::getInstance();
    SkeletonBatch::destroyInstance();
    endFrame();
    EXPECT_EQ(otherCalls, 1);

    // A batch made afterwards listens again.
    SkeletonBatch* fresh = SkeletonBatch::getInstance();
    addTagged(fresh, 1);
    director->getRenderer()->render();
    endFrame();
    EXPECT_EQ(fresh->getNextFreeCommand(), 0u);
    EXPECT_EQ(otherCalls, 2);
}

TEST_F(SkeletonBatchTest, AfterADirectorResetDroppedEveryListenerTheNextDrawListensAgain)
{
    SkeletonBatch::getInstance();
    // What the director's reset does to every listener.
    director->getEventDispatcher()->removeAllListeners();
    // Without its listener the batch would not hear the frame end, and its counters would go on
    // climbing from frame to frame.
    SkeletonBatch* batch = SkeletonBatch::getInstance();
    addTagged(batch, 1);
    director->getRenderer()->render();
    endFrame();
    EXPECT_EQ(batch->getNextFreeCommand(), 0u);
}

TEST_F(SkeletonBatchTest, TwoColourTrianglesAreCutToWholeTrianglesAndCopiedToTheirOwnBuffers)
{
    ax::FileUtils::getInstance()->addSearchPath(KELVOR_CONTENT_DIR "shaders");
    SkeletonTwoColorBatch* batch = SkeletonTwoColorBatch::getInstance();
    TwoColorVertex* vertices = batch->allocateVertices(3);
    for (int k = 0; k < 3; ++k) {
        vertices[k].position = {float(k), 0, 0};
        vertices[k].color2 = {1, 2, 3, 4};
    }
    // Seven indices make two whole triangles and one left over, so the count is cut to 6.
    uint16_t indices[7] = {0, 1, 2, 0, 1, 2, 0};
    ax::test::LogCapture log;
    TwoColorTrianglesCommand* command =
        batch->addCommand(director->getRenderer(), 0, pageTexture, nullptr, ax::BlendFunc::ADDITIVE,
                          TwoColorTrianglesCommand::Triangles{vertices, indices, 3, 7}, ax::Mat4(), 0);
    ASSERT_NE(command, nullptr);
    EXPECT_TRUE(log.contains("Resize indexCount from 7 to 6, size must be multiple times of 3"));
    EXPECT_EQ(command->getIndexDrawCount(), 6u);
    const auto* gpuVertices = static_cast<ax::test::RecordingBuffer*>(command->getVertexBuffer());
    ASSERT_EQ(gpuVertices->contents.size(), 3 * sizeof(TwoColorVertex));
    // The vertices reached the GPU buffer when the command was set up.
    vertices[1].position.x = 99;
    // Read back as raw bytes one vertex in, so this is the second vertex: its x must still be the
    // 1 from the loop, not the 99.
    TwoColorVertex copied;
    std::memcpy(&copied, gpuVertices->contents.data() + sizeof(TwoColorVertex), sizeof(copied));
    EXPECT_EQ(copied.position.x, 1);
    EXPECT_EQ(copied.color2, (ax::Color4B{1, 2, 3, 4}));
    const ax::backend::BlendDescriptor& blend = command->getPipelineDescriptor().blendDescriptor;
    EXPECT_TRUE(blend.blendEnabled);
    EXPECT_EQ(blend.sourceRGBBlendFactor, ax::backend::BlendFactor::SRC_ALPHA);
    EXPECT_EQ(blend.destinationAlphaBlendFactor, ax::backend::BlendFactor::ONE);
    director->getRenderer()->render();
}

}
}
