#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "base/Object.h"
#include "renderer/backend/Types.h"

namespace ax::backend {

class Buffer;
class DepthStencilState;
class Program;
class RenderPipeline;
class RenderTarget;

// Executes the renderer's passes and draws on the GPU. Per frame: beginFrame; per pass
// beginRenderPass, updateDepthStencilState, setStencilReferenceValue, setViewport, setCullMode,
// setWinding, setScissorRect; per draw the buffers, updatePipelineState, setProgramState and one
// draw; endRenderPass; endFrame.
class CommandBuffer : public Object {
public:
    using ReadPixelsCallback = std::function<void(const PixelBufferDescriptor&)>;

    // Neither is retained: the renderer owns both for the command buffer's whole life.
    virtual void setDepthStencilState(DepthStencilState* state) = 0;
    virtual void setRenderPipeline(RenderPipeline* pipeline) = 0;
    virtual bool beginFrame() = 0;
    // Binds the target and clears the buffers the descriptor's flags name.
    virtual void beginRenderPass(RenderTarget* target, const RenderPassDescriptor& descriptor) = 0;
    virtual void updateDepthStencilState(const DepthStencilDescriptor& descriptor) = 0;
    virtual void updatePipelineState(const RenderTarget* target, const PipelineDescriptor& descriptor) = 0;
    virtual void setViewport(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
    virtual void setCullMode(CullMode mode) = 0;
    virtual void setWinding(Winding winding) = 0;
    // Null or the buffer already set is ignored; the buffers stay bound until endRenderPass.
    virtual void setVertexBuffer(Buffer* buffer) = 0;
    // Serves one draw: each draw releases it afterwards. Null clears it.
    virtual void setProgramState(ProgramState* state) = 0;
    virtual void setIndexBuffer(Buffer* buffer) = 0;
    virtual void setInstanceBuffer(Buffer* buffer) = 0;
    // A wireframe draw is issued as LINE.
    virtual void drawArrays(PrimitiveType type, size_t start, size_t count, bool wireframe) = 0;
    virtual void drawElements(PrimitiveType type, IndexFormat format, size_t count, size_t offset, bool wireframe) = 0;
    virtual void drawElementsInstanced(PrimitiveType type, IndexFormat format, size_t count, size_t offset,
                                       int32_t instanceCount, bool wireframe) = 0;
    // Releases the vertex, index and instance buffers.
    virtual void endRenderPass() = 0;
    virtual void endFrame() = 0;
    virtual void setScissorRect(bool enabled, float x, float y, float width, float height) = 0;
    // Reads at once and calls back before returning.
    virtual void readPixels(RenderTarget* target, ReadPixelsCallback callback) = 0;
    // Run before every draw: sets up the per-instance transform attributes when an instance buffer
    // is set, adding their locations to the used-attribute bits.
    virtual void setInstanceTransformAttributes(const Program* program, uint32_t& usedAttributes) = 0;

    void setStencilReferenceValue(uint32_t value)
    {
        stencilReferenceValueFront = value;
        stencilReferenceValueBack = value;
    }
    uint32_t getStencilReferenceValueFront() const { return stencilReferenceValueFront; }
    uint32_t getStencilReferenceValueBack() const { return stencilReferenceValueBack; }

protected:
    uint32_t stencilReferenceValueFront = 0;
    uint32_t stencilReferenceValueBack = 0;
};

}
