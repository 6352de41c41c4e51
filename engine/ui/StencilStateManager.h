#pragma once

#include <cstdint>

#include "renderer/commands/CustomCommand.h"
#include "renderer/backend/Types.h"

namespace ax {

namespace backend {
class ProgramState;
}

// Gives one clipping node its own bit of the stencil buffer for the length of its visit: saves the
// renderer's stencil and depth-write state, clears the bit with a full-screen quad, lets the clipping
// shape set it, makes the children draw only where this and every outer layer's bit are set, and
// restores the saved state afterwards. Every change runs inside render commands, in the order the
// renderer executes them. Nested nodes take consecutive bits; past the eight bits of the buffer a
// node's children draw clipped by the outer layers only.
class StencilStateManager {
public:
    static constexpr int32_t kStencilBits = 8;

    StencilStateManager();
    ~StencilStateManager();
    StencilStateManager(const StencilStateManager&) = delete;
    StencilStateManager& operator=(const StencilStateManager&) = delete;

    // Queues the quad that starts the layer.
    void onBeforeVisit(float globalZOrder);
    void onAfterDrawStencil();
    void onAfterVisit();

    void setInverted(bool value) { inverted = value; }
    bool isInverted() const { return inverted; }
    void setAlphaThreshold(float value) { alphaThreshold = value; }
    float getAlphaThreshold() const { return alphaThreshold; }

    // -1 while no clipping layer is active.
    static int32_t getCurrentLayer() { return currentLayer; }

private:
    void beginLayer();
    void prepareStencilDraw();

    static int32_t currentLayer;
    static bool overflowReported;

    float alphaThreshold = 1.0f;
    bool inverted = false;
    bool savedStencilTest = false;
    uint32_t savedWriteMask = ~0u;
    backend::CompareFunction savedCompareFunction = backend::CompareFunction::ALWAYS;
    uint32_t savedReference = 0;
    uint32_t savedReadMask = ~0u;
    backend::StencilOperation savedFailure = backend::StencilOperation::KEEP;
    backend::StencilOperation savedDepthFailure = backend::StencilOperation::KEEP;
    backend::StencilOperation savedPass = backend::StencilOperation::KEEP;
    bool savedDepthWrite = true;
    uint32_t maskAtOrBelow = 0;
    uint32_t layerMask = 0;
    // Set for a visit nested deeper than the buffer has bits.
    bool overflowed = false;
    CustomCommand quadCommand;
    backend::UniformLocation mvpLocation;
    backend::UniformLocation colorLocation;
    backend::ProgramState* programState = nullptr;
};

}
