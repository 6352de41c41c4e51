#pragma once

#include <cstdint>

namespace ax::backend {

// Buffers of a render target: colour attachments 0 to 3, depth, stencil.
enum class TargetBufferFlags : uint8_t {
    NONE = 0,
    COLOR0 = 1,
    COLOR1 = 2,
    COLOR2 = 4,
    COLOR3 = 8,
    DEPTH = 16,
    STENCIL = 32,
    ALL = 63,
};

}
