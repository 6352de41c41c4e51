/*
 * Turns a pipeline descriptor into the current program and GL blend state. Each update first swaps
 * the held program, then sends blending and the colour mask through the context's GLStateCache.
 * The program is only held here, for getProgram to hand out; this code does not make it the one in
 * use.
 */
#include "renderer/backend/RenderPipelineGL.h"

#include <atomic>

#include "base/Log.h"
#include "renderer/backend/GL.h"
#include "renderer/backend/GLStateCache.h"
#include "renderer/backend/ProgramGL.h"
#include "renderer/backend/ProgramState.h"
#include "renderer/backend/UtilsGL.h"

namespace ax::backend {

namespace {

bool isKnownBlendFactor(BlendFactor factor)
{
    // SRC_ALPHA_SATURATE is tested apart because it lies outside the range that ends at
    // ONE_MINUS_DST_ALPHA.
    const auto code = uint32_t(factor);
    return code <= uint32_t(BlendFactor::ONE_MINUS_DST_ALPHA) || factor == BlendFactor::SRC_ALPHA_SATURATE;
}

// Codes without a GL blend factor would make GL refuse the whole blend function; GL_ONE keeps the
// draw visible. Each such code is logged once, not once per draw.
uint32_t toGLBlendFactor(BlendFactor factor)
{
    if (isKnownBlendFactor(factor))
        return UtilsGL::toGLBlendFactor(factor);
    static std::atomic<uint64_t> loggedCodes{0};
    const auto code = uint32_t(factor);
    // Shifting a 64-bit value by 64 or more is undefined, so codes from 63 up share the top bit
    // and only the first of them is logged. fetch_or returns the earlier bits, so just one caller
    // finds the bit clear.
    const uint64_t bit = code < 64 ? uint64_t(1) << code : uint64_t(1) << 63;
    if (!(loggedCodes.fetch_or(bit) & bit))
        logWarn("{}[RenderPipelineGL] unknown blend factor {}, using GL_ONE\n", code);
    return GL_ONE;
}

}

RenderPipelineGL::~RenderPipelineGL()
{
    if (program)
        program->release();
}

void RenderPipelineGL::update(const RenderTarget*, const PipelineDescriptor& descriptor)
{
    // A descriptor without a program state drops the held program, and getProgram then returns
    // null.
    auto* wanted = descriptor.programState ? static_cast<ProgramGL*>(descriptor.programState->getProgram()) : nullptr;
    if (wanted != program) {
        if (wanted)
            wanted->retain();
        if (program)
            program->release();
        program = wanted;
    }
    updateBlendState(descriptor.blendDescriptor);
}

void RenderPipelineGL::updateBlendState(const BlendDescriptor& descriptor)
{
    GLStateCache& cache = GLStateCache::current();
    if (descriptor.blendEnabled) {
        cache.enableBlend(true);
        cache.blendEquation(UtilsGL::toGLBlendOperation(descriptor.rgbBlendOperation),
                            UtilsGL::toGLBlendOperation(descriptor.alphaBlendOperation));
        cache.blendFunc(toGLBlendFactor(descriptor.sourceRGBBlendFactor),
                        toGLBlendFactor(descriptor.destinationRGBBlendFactor),
                        toGLBlendFactor(descriptor.sourceAlphaBlendFactor),
                        toGLBlendFactor(descriptor.destinationAlphaBlendFactor));
    } else {
        // The equation and factors stay as they were, since GL ignores them while blending is off.
        cache.enableBlend(false);
    }
    // The mask applies with or without blending, so it is set outside the branch.
    const auto mask = uint32_t(descriptor.writeMask);
    cache.colorMask(mask & uint32_t(ColorWriteMask::RED), mask & uint32_t(ColorWriteMask::GREEN),
                    mask & uint32_t(ColorWriteMask::BLUE), mask & uint32_t(ColorWriteMask::ALPHA));
}

}
