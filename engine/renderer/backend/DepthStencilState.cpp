/*
 * The faces are compared here once, so that applying the state later needs just the flag.
 */
#include "renderer/backend/DepthStencilState.h"

namespace ax::backend {

void DepthStencilState::update(const DepthStencilDescriptor& newDescriptor)
{
    descriptor = newDescriptor;
    backFrontStencilEqual = descriptor.backFaceStencil == descriptor.frontFaceStencil;
}

}
