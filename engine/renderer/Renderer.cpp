#include "renderer/Renderer.h"

namespace ax {

void Renderer::clear(backend::TargetBufferFlags, const Color4F&, float, uint32_t, float) {}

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
