/*
 * Hands out two-colour vertices, indices and draw commands from pools that grow on demand and
 * start over at each reset. A caller takes vertex and index space, fills it and passes it to
 * addCommand, which sets up a pooled command, uploads the data and queues it. Growth can move the
 * storage, so a pointer from one allocation may be stale after the next from the same pool.
 */
#include "spine/SkeletonTwoColorBatch.h"

#include "renderer/Renderer.h"

namespace spine {

namespace {

SkeletonTwoColorBatch* instance = nullptr;

}

SkeletonTwoColorBatch* SkeletonTwoColorBatch::getInstance()
{
    if (!instance)
        instance = new SkeletonTwoColorBatch();
    instance->frameEnd.listen();
    return instance;
}

void SkeletonTwoColorBatch::destroyInstance()
{
    delete instance;
    instance = nullptr;
    TwoColorTrianglesCommand::releaseSharedProgramState();
}

SkeletonTwoColorBatch::SkeletonTwoColorBatch() : frameEnd([this] { reset(); })
{
    commandPool.reserve(kInitialCommands);
    for (uint32_t i = 0; i < kInitialCommands; ++i)
        commandPool.push_back(std::make_unique<TwoColorTrianglesCommand>());
}

void SkeletonTwoColorBatch::reset()
{
    nextFreeCommand = 0;
    verticesUsed = 0;
    indices.clear();
}

TwoColorVertex* SkeletonTwoColorBatch::allocateVertices(uint32_t count)
{
    // Growth more than doubles the pool: with 9 vertices, 4 of them used, a request for 6 finds 5
    // free and resizes to (9 + 6) * 2 + 1 = 31.
    if (vertices.size() - verticesUsed < count)
        vertices.resize((vertices.size() + count) * 2 + 1, TwoColorVertex{});
    TwoColorVertex* start = vertices.data() + verticesUsed;
    verticesUsed += count;
    return start;
}

void SkeletonTwoColorBatch::deallocateVertices(uint32_t count)
{
    // Gives back the tail of the pool, so it suits only the newest vertices; the count stops at
    // zero instead of wrapping.
    verticesUsed -= count < verticesUsed ? count : verticesUsed;
}

uint16_t* SkeletonTwoColorBatch::allocateIndices(uint32_t count)
{
    if (indices.getCapacity() - indices.size() < count)
        indices.setCapacity(indices.size() + count);
    const size_t start = indices.size();
    indices.setSize(start + count, 0);
    return indices.buffer() + start;
}

TwoColorTrianglesCommand* SkeletonTwoColorBatch::addCommand(ax::Renderer* renderer, float globalOrder,
                                                            ax::Texture2D* texture,
                                                            ax::backend::ProgramState* programState,
                                                            const ax::BlendFunc& blendFunc,
                                                            const TwoColorTrianglesCommand::Triangles& triangles,
                                                            const ax::Mat4& transform, uint32_t flags)
{
    // The pool holds pointers, so growing it leaves commands already queued in the renderer at
    // their addresses.
    if (nextFreeCommand == commandPool.size()) {
        const size_t target = commandPool.size() * 2 + 1;
        commandPool.reserve(target);
        while (commandPool.size() < target)
            commandPool.push_back(std::make_unique<TwoColorTrianglesCommand>());
    }
    TwoColorTrianglesCommand* command = commandPool[nextFreeCommand++].get();
    command->init(globalOrder, texture, programState, blendFunc, triangles, transform, flags);
    // The command's own copy is tested because init may trim it: 2 indices become 0 and nothing is
    // queued.
    const TwoColorTrianglesCommand::Triangles& kept = command->getTriangles();
    if (!command->getProgramState() || kept.vertCount == 0 || kept.indexCount == 0)
        return nullptr;
    command->updateVertexAndIndexBuffer(renderer, kept.verts, kept.vertCount, kept.indices, kept.indexCount);
    renderer->addCommand(command);
    return command;
}

}
