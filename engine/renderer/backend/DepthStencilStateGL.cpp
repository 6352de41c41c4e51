/*
 * Turns the stored descriptor into GL calls that go through the current GLStateCache. Depth
 * settings are sent first, then the stencil ones, either as one set for both faces or as one set
 * for each. The flag that picks between the two forms is computed by the base class's update, so
 * the descriptor and the flag have to change together.
 */
#include "renderer/backend/DepthStencilStateGL.h"

#include "renderer/backend/GL.h"
#include "renderer/backend/GLStateCache.h"
#include "renderer/backend/UtilsGL.h"

namespace ax::backend {

namespace {

struct StencilOps {
    uint32_t stencilFail, depthFail, pass;
};

StencilOps toGLOps(const StencilDescriptor& stencil)
{
    return {UtilsGL::toGLStencilOperation(stencil.stencilFailureOperation),
            UtilsGL::toGLStencilOperation(stencil.depthFailureOperation),
            UtilsGL::toGLStencilOperation(stencil.depthStencilPassOperation)};
}

}

void DepthStencilStateGL::apply(uint32_t referenceFront, uint32_t referenceBack) const
{
    GLStateCache& cache = GLStateCache::current();
    cache.enableDepthTest(hasFlag(descriptor.flags, DepthStencilFlags::DEPTH_TEST));
    // GL writes no depth while the depth test is off, so DEPTH_WRITE takes effect just together
    // with DEPTH_TEST.
    cache.depthMask(hasFlag(descriptor.flags, DepthStencilFlags::DEPTH_WRITE));
    cache.depthFunc(UtilsGL::toGLCompareFunction(descriptor.depthCompareFunction));
    // With the stencil test off, the compare function, operations and masks are not sent and stay
    // as an earlier state left them.
    if (!hasFlag(descriptor.flags, DepthStencilFlags::STENCIL_TEST)) {
        cache.enableStencilTest(false);
        return;
    }
    cache.enableStencilTest(true);
    const StencilDescriptor& front = descriptor.frontFaceStencil;
    const StencilDescriptor& back = descriptor.backFaceStencil;
    const StencilOps frontOps = toGLOps(front);
    // Equal faces need one call per setting. The front reference then serves both faces, and
    // referenceBack is not read.
    if (backFrontStencilEqual) {
        cache.stencilFunc(UtilsGL::toGLCompareFunction(front.stencilCompareFunction), int32_t(referenceFront),
                          front.readMask);
        cache.stencilOp(frontOps.stencilFail, frontOps.depthFail, frontOps.pass);
        cache.stencilMask(front.writeMask);
        return;
    }
    const StencilOps backOps = toGLOps(back);
    cache.stencilFuncFront(UtilsGL::toGLCompareFunction(front.stencilCompareFunction), int32_t(referenceFront),
                           front.readMask);
    cache.stencilFuncBack(UtilsGL::toGLCompareFunction(back.stencilCompareFunction), int32_t(referenceBack),
                          back.readMask);
    cache.stencilOpFront(frontOps.stencilFail, frontOps.depthFail, frontOps.pass);
    cache.stencilOpBack(backOps.stencilFail, backOps.depthFail, backOps.pass);
    cache.stencilMaskBack(back.writeMask);
    cache.stencilMaskFront(front.writeMask);
}

void DepthStencilStateGL::reset()
{
    GLStateCache::current().enableDepthTest(false);
    GLStateCache::current().enableStencilTest(false);
}

}
