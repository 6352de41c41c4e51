/*
 * Declares the GL command buffer, whose public overrides collect state and whose private helpers
 * apply it right before a draw. Ownership is split: the three buffers and the program state are
 * retained while held, but the pipeline and depth-stencil state are plain pointers that must
 * outlive their use here. Since calls are issued as they come, beginFrame and endFrame have no
 * work to do.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "renderer/backend/CommandBuffer.h"

namespace ax::backend {

class Buffer;
class DepthStencilStateGL;
class ProgramGL;
class RenderPipelineGL;

// Turns the renderer's passes and draws into GL calls at once; every state change goes through the
// GL state cache, so consecutive draws with the same state cost only what differs.
class CommandBufferGL : public CommandBuffer {
public:
    ~CommandBufferGL() override;

    void setDepthStencilState(DepthStencilState* state) override;
    void setRenderPipeline(RenderPipeline* pipeline) override;
    bool beginFrame() override { return true; }
    void beginRenderPass(RenderTarget* target, const RenderPassDescriptor& descriptor) override;
    void updateDepthStencilState(const DepthStencilDescriptor& descriptor) override;
    void updatePipelineState(const RenderTarget* target, const PipelineDescriptor& descriptor) override;
    void setViewport(int32_t x, int32_t y, int32_t width, int32_t height) override;
    void setCullMode(CullMode mode) override { cullMode = mode; }
    void setWinding(Winding winding) override;
    void setVertexBuffer(Buffer* buffer) override;
    void setProgramState(ProgramState* state) override;
    void setIndexBuffer(Buffer* buffer) override;
    void setInstanceBuffer(Buffer* buffer) override;
    void drawArrays(PrimitiveType type, size_t start, size_t count, bool wireframe) override;
    void drawElements(PrimitiveType type, IndexFormat format, size_t count, size_t offset, bool wireframe) override;
    void drawElementsInstanced(PrimitiveType type, IndexFormat format, size_t count, size_t offset,
                               int32_t instanceCount, bool wireframe) override;
    void endRenderPass() override;
    void endFrame() override {}
    void setScissorRect(bool enabled, float x, float y, float width, float height) override;
    void readPixels(RenderTarget* target, ReadPixelsCallback callback) override;
    void setInstanceTransformAttributes(const Program* program, uint32_t& usedAttributes) override;

private:
    void prepareDrawing();
    // Adds a bit for each location it enables; prepareDrawing disables the others.
    void bindVertexAttributes(uint32_t& usedAttributes);
    void bindUniformsAndTextures(ProgramGL* program);
    void applyDepthStencilAndCulling();
    void finishDraw();
    // Leaves the descriptor as it was when a side is zero or negative, or when the buffer cannot
    // be mapped.
    void readRectangle(RenderTarget* target, int32_t x, int32_t y, int32_t width, int32_t height,
                       PixelBufferDescriptor& pixels);

    Buffer* vertexBuffer = nullptr;
    // Held from setProgramState to the end of the next draw, then null again.
    ProgramState* programState = nullptr;
    Buffer* indexBuffer = nullptr;
    Buffer* instanceBuffer = nullptr;
    RenderPipelineGL* renderPipeline = nullptr;
    // Only stored when set; it reaches GL with the next draw.
    CullMode cullMode = CullMode::NONE;
    DepthStencilStateGL* depthStencilState = nullptr;
    // The size stays zero until the first setViewport, and reading the default target before that
    // yields no pixels.
    int32_t viewportX = 0;
    int32_t viewportY = 0;
    int32_t viewportWidth = 0;
    int32_t viewportHeight = 0;
};

}
