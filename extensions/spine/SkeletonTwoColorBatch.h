#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/math/Mat4.h"
#include "renderer/BlendFunc.h"
#include "spine/FrameEndListener.h"
#include "spine/TwoColorTrianglesCommand.h"
#include "spine/runtime/Vector.h"

namespace ax {
class Renderer;
class Texture2D;
namespace backend {
class ProgramState;
}
}

namespace spine {

// The two-colour counterpart of SkeletonBatch: pools of two-colour vertices, indices and commands,
// handed out again after "director_after_draw". Made on first use and kept for the rest of the run.
// Main thread only.
class SkeletonTwoColorBatch {
public:
    static constexpr uint32_t kInitialCommands = 10000;

    static SkeletonTwoColorBatch* getInstance();
    // The client keeps the batch for the whole run; a process that replaces its GPU device (the
    // tests) drops it, and the shared program state with it, before the device goes.
    static void destroyInstance();

    SkeletonTwoColorBatch(const SkeletonTwoColorBatch&) = delete;
    SkeletonTwoColorBatch& operator=(const SkeletonTwoColorBatch&) = delete;

    TwoColorVertex* allocateVertices(uint32_t count);
    void deallocateVertices(uint32_t count);
    uint16_t* allocateIndices(uint32_t count);

    // Null, and nothing added, when there is no program to draw with or no whole triangle.
    TwoColorTrianglesCommand* addCommand(ax::Renderer* renderer, float globalOrder, ax::Texture2D* texture,
                                         ax::backend::ProgramState* programState, const ax::BlendFunc& blendFunc,
                                         const TwoColorTrianglesCommand::Triangles& triangles,
                                         const ax::Mat4& transform, uint32_t flags);

    size_t getCommandPoolSize() const { return commandPool.size(); }
    uint32_t getNextFreeCommand() const { return nextFreeCommand; }
    uint32_t getVerticesUsed() const { return verticesUsed; }
    const TwoColorTrianglesCommand& getCommand(uint32_t index) const { return *commandPool[index]; }

private:
    SkeletonTwoColorBatch();
    ~SkeletonTwoColorBatch() = default;
    void reset();

    std::vector<std::unique_ptr<TwoColorTrianglesCommand>> commandPool;
    uint32_t nextFreeCommand = 0;
    // The commands copy their data to the GPU at once, so a move of these pools needs no rebasing.
    std::vector<TwoColorVertex> vertices;
    uint32_t verticesUsed = 0;
    Vector<uint16_t> indices;
    FrameEndListener frameEnd;
};

}
