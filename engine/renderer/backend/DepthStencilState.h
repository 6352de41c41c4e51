#pragma once

#include "base/Object.h"
#include "renderer/backend/Types.h"

namespace ax::backend {

// Depth and stencil state of the following draws.
class DepthStencilState : public Object {
public:
    // Stores a copy and notes whether both faces are described alike.
    virtual void update(const DepthStencilDescriptor& descriptor);

    const DepthStencilDescriptor& getDepthStencilInfo() const { return descriptor; }
    bool isBackFrontStencilEqual() const { return backFrontStencilEqual; }

protected:
    DepthStencilDescriptor descriptor;
    bool backFrontStencilEqual = true;
};

}
