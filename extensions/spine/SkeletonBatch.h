#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/math/Mat4.h"
#include "base/TexturedVertex.h"
#include "renderer/BlendFunc.h"
#include "renderer/commands/TrianglesCommand.h"
#include "renderer/backend/Types.h"
#include "spine/FrameEndListener.h"
#include "spine/runtime/Vector.h"

namespace ax {
class Renderer;
class Texture2D;
namespace backend {
class ProgramState;
}
}

namespace spine {

// A pooled triangles command with a private clone of the program state it draws with.
struct SkeletonCommand : ax::TrianglesCommand {
    SkeletonCommand() = default;
    ~SkeletonCommand() override;
    SkeletonCommand(const SkeletonCommand&) = delete;
    SkeletonCommand& operator=(const SkeletonCommand&) = delete;

    // Makes a fresh clone unless the command already holds one of this very state.
    void useProgramState(ax::backend::ProgramState* source);
    void moveVertices(const ax::TexturedVertex* oldStart, ax::TexturedVertex* newStart);
    void moveIndices(const uint16_t* oldStart, size_t oldSize, uint16_t* newStart);

    ax::backend::UniformLocation mvpLocation;
    ax::backend::UniformLocation textureLocation;
    // Retained, so a new state can never reuse the address of the one the clone was made from.
    ax::backend::ProgramState* clonedFrom = nullptr;
};

// Vertices, indices and commands for the single-tint triangles of every skeleton drawn in a frame,
// from pools that grow as needed and are all handed out again after "director_after_draw".
// Main thread only.
class SkeletonBatch {
public:
    static constexpr uint32_t kInitialCommands = 10000;

    static SkeletonBatch* getInstance();
    static void destroyInstance();

    ~SkeletonBatch();
    SkeletonBatch(const SkeletonBatch&) = delete;
    SkeletonBatch& operator=(const SkeletonBatch&) = delete;

    // Valid until the next allocation moves the pool; commands already added are moved with it.
    ax::TexturedVertex* allocateVertices(uint32_t count);
    void deallocateVertices(uint32_t count);
    uint16_t* allocateIndices(uint32_t count);

    // Null, and nothing added, when there is no program to draw with.
    SkeletonCommand* addCommand(ax::Renderer* renderer, float globalOrder, ax::Texture2D* texture,
                                ax::backend::ProgramState* programState, const ax::BlendFunc& blendFunc,
                                const ax::TrianglesCommand::Triangles& triangles, const ax::Mat4& transform,
                                uint32_t flags);

    size_t getCommandPoolSize() const { return commandPool.size(); }
    uint32_t getNextFreeCommand() const { return nextFreeCommand; }
    size_t getVertexPoolSize() const { return vertices.size(); }
    uint32_t getVerticesUsed() const { return verticesUsed; }
    size_t getIndicesUsed() const { return indices.size(); }
    // A command handed out this frame (index below getNextFreeCommand).
    const SkeletonCommand& getCommand(uint32_t index) const { return *commandPool[index]; }

private:
    SkeletonBatch();
    void growCommandPool();
    void reset();

    ax::backend::ProgramState* defaultProgramState = nullptr;
    std::vector<std::unique_ptr<SkeletonCommand>> commandPool;
    uint32_t nextFreeCommand = 0;
    std::vector<ax::TexturedVertex> vertices;
    uint32_t verticesUsed = 0;
    Vector<uint16_t> indices;
    FrameEndListener frameEnd;
};

}
