#include "renderer/Renderer.h"

#include "renderer/backend/GL.h"

namespace ax {

namespace {

bool hasAny(backend::TargetBufferFlags flags, backend::TargetBufferFlags wanted)
{
    return (uint8_t(flags) & uint8_t(wanted)) != 0;
}

}

// Until the command queue exists the clear runs at once: it is the first command of every frame.
// Without a loaded GL (a window-less view) there is nothing to clear.
void Renderer::clear(backend::TargetBufferFlags flags, const Color4F& color, float depth, uint32_t stencil, float)
{
    if (!glClear)
        return;
    GLbitfield mask = 0;
    if (hasAny(flags, backend::TargetBufferFlags(0x0F))) {
        glClearColor(color.r, color.g, color.b, color.a);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (hasAny(flags, backend::TargetBufferFlags::DEPTH)) {
        glDepthMask(GL_TRUE);
        glClearDepthf(depth);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (hasAny(flags, backend::TargetBufferFlags::STENCIL)) {
        glClearStencil(GLint(stencil));
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    glClear(mask);
}

void Renderer::endFrame()
{
    drawnBatches = 0;
    drawnVertices = 0;
}

void Renderer::setViewport(int32_t x, int32_t y, int32_t width, int32_t height)
{
    viewport = {x, y, width, height};
}

void Renderer::setScissorRect(float x, float y, float width, float height)
{
    scissorRect = {int32_t(x), int32_t(y), int32_t(width), int32_t(height)};
}

}
