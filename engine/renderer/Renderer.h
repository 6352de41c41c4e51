#pragma once

#include <cstdint>

#include "base/Color.h"
#include "renderer/backend/TargetBufferFlags.h"

namespace ax {

struct ScissorRect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// Collects a frame's render commands and draws them; one per process, owned by the director.
// Command queues and the GPU side are not built yet: this keeps the state the engine core sets.
class Renderer {
public:
    void init() {}
    void beginFrame() {}
    void clear(backend::TargetBufferFlags flags, const Color4F& color, float depth, uint32_t stencil, float globalOrder);
    void render() {}
    // Also starts the next frame's draw counters at 0.
    void endFrame();

    void setDepthTest(bool enabled) { depthTest = enabled; }
    bool getDepthTest() const { return depthTest; }
    void setDepthCompareFunction(int32_t function) { depthCompareFunction = function; }
    int32_t getDepthCompareFunction() const { return depthCompareFunction; }
    void setViewport(int32_t x, int32_t y, int32_t width, int32_t height);
    const ScissorRect& getViewport() const { return viewport; }
    void setScissorTest(bool enabled) { scissorTest = enabled; }
    bool getScissorTest() const { return scissorTest; }
    // Truncated to whole window pixels.
    void setScissorRect(float x, float y, float width, float height);
    const ScissorRect& getScissorRect() const { return scissorRect; }

    uint64_t getDrawnBatches() const { return drawnBatches; }
    void setDrawnBatches(uint64_t count) { drawnBatches = count; }
    uint64_t getDrawnVertices() const { return drawnVertices; }
    void setDrawnVertices(uint64_t count) { drawnVertices = count; }

private:
    ScissorRect viewport;
    ScissorRect scissorRect;
    bool scissorTest = false;
    bool depthTest = false;
    int32_t depthCompareFunction = 1;
    uint64_t drawnBatches = 0;
    uint64_t drawnVertices = 0;
};

}
