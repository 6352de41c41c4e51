/*
 * Pools the vertices, indices and draw commands of single-tint skeleton triangles for one frame. A
 * renderer allocates vertices, and indices when clipping made new ones, fills them, and passes
 * them to addCommand, which takes the next pooled command, binds projection and texture to its
 * program state clone and queues it. Commands hold raw pointers into the pools, so a pool that
 * moves its storage rebases the commands handed out so far. The frame-end listener then rewinds
 * the counters.
 */
#include "spine/SkeletonBatch.h"

#include "base/Director.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"
#include "renderer/backend/Program.h"
#include "renderer/backend/ProgramState.h"
#include "renderer/backend/ProgramType.h"

namespace spine {

namespace {

SkeletonBatch* instance = nullptr;

}

SkeletonCommand::~SkeletonCommand()
{
    if (pipelineDescriptor.programState)
        pipelineDescriptor.programState->release();
    if (clonedFrom)
        clonedFrom->release();
}

void SkeletonCommand::useProgramState(ax::backend::ProgramState* source)
{
    if (source == clonedFrom && pipelineDescriptor.programState)
        return;
    if (pipelineDescriptor.programState)
        pipelineDescriptor.programState->release();
    // Retained before the old source is released, as both may be the same object.
    source->retain();
    if (clonedFrom)
        clonedFrom->release();
    clonedFrom = source;
    ax::backend::ProgramState* clone = source->clone();
    pipelineDescriptor.programState = clone;
    // Uniform locations belong to the clone's program, so they are looked up again with each new
    // clone.
    mvpLocation = clone->getUniformLocation("u_MVPMatrix");
    textureLocation = clone->getUniformLocation("u_tex0");
}

void SkeletonCommand::moveVertices(const ax::TexturedVertex* oldStart, ax::TexturedVertex* newStart)
{
    triangles.verts = newStart + (triangles.verts - oldStart);
}

void SkeletonCommand::moveIndices(const uint16_t* oldStart, size_t oldSize, uint16_t* newStart)
{
    // Region quads and unclipped meshes point at index lists of their own, which stay put.
    if (triangles.indices >= oldStart && triangles.indices < oldStart + oldSize)
        triangles.indices = newStart + (triangles.indices - oldStart);
}

SkeletonBatch* SkeletonBatch::getInstance()
{
    if (!instance)
        instance = new SkeletonBatch();
    // Repeated on each access, because the director may have replaced or cleared its dispatcher
    // since.
    instance->frameEnd.listen();
    return instance;
}

void SkeletonBatch::destroyInstance()
{
    delete instance;
    instance = nullptr;
}

SkeletonBatch::SkeletonBatch() : frameEnd([this] { reset(); })
{
    if (ax::backend::Program* program = ax::backend::Program::getBuiltinProgram(ax::backend::ProgramType::POSITION_TEXTURE_COLOR))
        defaultProgramState = new ax::backend::ProgramState(program);
    commandPool.reserve(kInitialCommands);
    for (uint32_t i = 0; i < kInitialCommands; ++i)
        commandPool.push_back(std::make_unique<SkeletonCommand>());
}

SkeletonBatch::~SkeletonBatch()
{
    commandPool.clear();
    if (defaultProgramState)
        defaultProgramState->release();
}

void SkeletonBatch::reset()
{
    // Only the counters go back: commands keep their program state clones and vertices keep their
    // storage for the next frame.
    nextFreeCommand = 0;
    verticesUsed = 0;
    indices.clear();
}

ax::TexturedVertex* SkeletonBatch::allocateVertices(uint32_t count)
{
    if (vertices.size() - verticesUsed < count) {
        const ax::TexturedVertex* oldStart = vertices.data();
        // Doubling keeps growth rare: from an empty pool a request for 4 gives 9 vertices, and a
        // third such request gives (9 + 4) * 2 + 1 = 27.
        vertices.resize((vertices.size() + count) * 2 + 1, ax::TexturedVertex{});
        for (uint32_t i = 0; i < nextFreeCommand; ++i)
            commandPool[i]->moveVertices(oldStart, vertices.data());
    }
    ax::TexturedVertex* start = vertices.data() + verticesUsed;
    verticesUsed += count;
    return start;
}

void SkeletonBatch::deallocateVertices(uint32_t count)
{
    // Works as a stack, so only the latest allocation may be returned; a count beyond what is in
    // use stops at zero.
    verticesUsed -= count < verticesUsed ? count : verticesUsed;
}

uint16_t* SkeletonBatch::allocateIndices(uint32_t count)
{
    if (indices.getCapacity() - indices.size() < count) {
        const uint16_t* oldStart = indices.buffer();
        const size_t oldSize = indices.size();
        indices.setCapacity(indices.size() + count);
        for (uint32_t i = 0; i < nextFreeCommand; ++i)
            commandPool[i]->moveIndices(oldStart, oldSize, indices.buffer());
    }
    const size_t start = indices.size();
    indices.setSize(start + count, 0);
    return indices.buffer() + start;
}

void SkeletonBatch::growCommandPool()
{
    // The pool holds pointers, so commands already queued keep their addresses when it grows, at
    // first from 10000 to 20001.
    const size_t target = commandPool.size() * 2 + 1;
    commandPool.reserve(target);
    while (commandPool.size() < target)
        commandPool.push_back(std::make_unique<SkeletonCommand>());
}

SkeletonCommand* SkeletonBatch::addCommand(ax::Renderer* renderer, float globalOrder, ax::Texture2D* texture,
                                           ax::backend::ProgramState* programState, const ax::BlendFunc& blendFunc,
                                           const ax::TrianglesCommand::Triangles& triangles,
                                           const ax::Mat4& transform, uint32_t flags)
{
    ax::backend::ProgramState* source = programState ? programState : defaultProgramState;
    if (!source || !texture)
        return nullptr;
    if (nextFreeCommand == commandPool.size())
        growCommandPool();
    SkeletonCommand* command = commandPool[nextFreeCommand++].get();
    const ax::Mat4& projection = ax::Director::getInstance()->getMatrix(ax::Director::MatrixStackType::PROJECTION);
    command->useProgramState(source);
    ax::backend::ProgramState* state = command->getPipelineDescriptor().programState;
    // Uniforms go to the command's own clone, so other commands made from the same source are not
    // touched.
    state->setUniform(command->mvpLocation, projection.m, sizeof(projection.m));
    state->setTextureAtLocation(command->textureLocation, 0, texture->getBackendTexture());
    command->init(globalOrder, texture, blendFunc, triangles, transform, flags);
    renderer->addCommand(command);
    return command;
}

}
