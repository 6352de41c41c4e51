#pragma once

#include <cstdint>

#include "renderer/backend/DepthStencilState.h"

namespace ax::backend {

// Applies the stored depth and stencil descriptor through the GL state cache.
class DepthStencilStateGL : public DepthStencilState {
public:
    void apply(uint32_t referenceFront, uint32_t referenceBack) const;
    // Switches both tests off; the depth mask keeps its last value.
    static void reset();
};

}
