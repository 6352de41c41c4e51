#pragma once

#include "base/Object.h"
#include "renderer/backend/Types.h"

namespace ax::backend {

class RenderTarget;

// Blend state and the program of the current draw.
class RenderPipeline : public Object {
public:
    // Takes the program of the descriptor's program state and applies its blend descriptor.
    virtual void update(const RenderTarget* target, const PipelineDescriptor& descriptor) = 0;
};

}
