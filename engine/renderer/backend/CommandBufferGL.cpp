/*
 * Carries out passes and draws as immediate GL calls. Buffers, program state and cull mode are
 * only stored when set; each draw then runs prepareDrawing, which selects the program, points the
 * attributes, sends uniforms, binds textures and applies depth, stencil and culling, before the GL
 * draw itself and finishDraw. The program comes from the pipeline, so updatePipelineState has to
 * precede the draw. Vertex, index and instance buffers last until endRenderPass, the program state
 * for one draw. readPixels stands apart from the draws and copies a rectangle back before it
 * returns.
 */
#include "renderer/backend/CommandBufferGL.h"

#include <cstring>

#include "base/Object.h"
#include "renderer/backend/BufferGL.h"
#include "renderer/backend/DepthStencilStateGL.h"
#include "renderer/backend/GL.h"
#include "renderer/backend/GLStateCache.h"
#include "renderer/backend/ProgramGL.h"
#include "renderer/backend/ProgramState.h"
#include "renderer/backend/RenderPipelineGL.h"
#include "renderer/backend/RenderTargetGL.h"
#include "renderer/backend/TextureBackend.h"
#include "renderer/backend/UtilsGL.h"
#include "renderer/backend/VertexLayout.h"

namespace ax::backend {

namespace {

constexpr uint32_t kTrackedAttributes = GLStateCache::kTrackedAttributes;
// Four columns of four floats, 16 bytes each, make one matrix per instance.
constexpr int32_t kInstanceMatrixStride = 64;

// Retaining before releasing matters when the value is the object already held: a count of 1 goes
// to 2 and back to 1, where the other order would destroy it. Null just empties the field.
template <typename T>
void replaceRetained(T*& field, T* value)
{
    if (value)
        value->retain();
    if (field)
        field->release();
    field = value;
}

// The null left behind lets this run again without a second release, as when the destructor
// follows endRenderPass.
template <typename T>
void releaseAndClear(T*& field)
{
    if (field)
        field->release();
    field = nullptr;
}

// Name 0 means no buffer. The cast is unchecked, so only BufferGL objects may be set on this
// command buffer.
uint32_t glNameOf(const Buffer* buffer)
{
    return buffer ? static_cast<const BufferGL*>(buffer)->getHandler() : 0;
}

uint32_t drawMode(PrimitiveType type, bool wireframe)
{
    return UtilsGL::toGLPrimitiveType(wireframe ? PrimitiveType::LINE : type);
}

const void* byteOffset(size_t offset)
{
    return reinterpret_cast<const void*>(offset);
}

// Everything but a cube map counts as 2D here; bindUniformsAndTextures filters out other types
// before calling.
uint32_t textureTarget(TextureType type)
{
    return type == TextureType::TEXTURE_CUBE ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
}

}

CommandBufferGL::~CommandBufferGL()
{
    releaseAndClear(programState);
    releaseAndClear(vertexBuffer);
    releaseAndClear(indexBuffer);
    releaseAndClear(instanceBuffer);
}

void CommandBufferGL::setDepthStencilState(DepthStencilState* state)
{
    depthStencilState = static_cast<DepthStencilStateGL*>(state);
}

void CommandBufferGL::setRenderPipeline(RenderPipeline* pipeline)
{
    renderPipeline = static_cast<RenderPipelineGL*>(pipeline);
}

void CommandBufferGL::beginRenderPass(RenderTarget* target, const RenderPassDescriptor& descriptor)
{
    GLStateCache& cache = GLStateCache::current();
    // A null target leaves the current framebuffer bound, and the clear below then applies to that
    // one.
    if (auto* glTarget = static_cast<RenderTargetGL*>(target)) {
        glTarget->bindFrameBuffer();
        glTarget->update();
    }
    GLbitfield mask = 0;
    if (hasFlag(descriptor.flags, TargetBufferFlags::COLOR0)) {
        const float* color = descriptor.clearColorValue;
        glClearColor(color[0], color[1], color[2], color[3]);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    const bool clearsDepth = hasFlag(descriptor.flags, TargetBufferFlags::DEPTH);
    GLboolean savedDepthMask = GL_TRUE;
    GLboolean savedDepthTest = GL_FALSE;
    GLfloat savedClearDepth = 1;
    GLint savedDepthFunc = GL_LESS;
    if (clearsDepth) {
        // These values are read from GL before the clear changes them, so that the pass starts
        // with the depth state it had before.
        glGetBooleanv(GL_DEPTH_WRITEMASK, &savedDepthMask);
        glGetBooleanv(GL_DEPTH_TEST, &savedDepthTest);
        glGetFloatv(GL_DEPTH_CLEAR_VALUE, &savedClearDepth);
        glGetIntegerv(GL_DEPTH_FUNC, &savedDepthFunc);
        glClearDepthf(descriptor.clearDepthValue);
        cache.enableDepthTest(true);
        // glClear leaves the depth buffer alone while depth writes are masked off, so the mask
        // must be opened whatever the previous draw left.
        cache.depthMask(true);
        cache.depthFunc(GL_ALWAYS);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (hasFlag(descriptor.flags, TargetBufferFlags::STENCIL)) {
        glClearStencil(GLint(descriptor.clearStencilValue));
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    if (mask)
        glClear(mask);
    if (!clearsDepth)
        return;
    // The test was switched on above, so only a saved "off" needs undoing; mask, function and
    // clear depth are written back in either case.
    if (!savedDepthTest)
        cache.enableDepthTest(false);
    cache.depthMask(savedDepthMask);
    cache.depthFunc(uint32_t(savedDepthFunc));
    glClearDepthf(savedClearDepth);
}

void CommandBufferGL::updateDepthStencilState(const DepthStencilDescriptor& descriptor)
{
    if (depthStencilState)
        depthStencilState->update(descriptor);
}

void CommandBufferGL::updatePipelineState(const RenderTarget* target, const PipelineDescriptor& descriptor)
{
    if (renderPipeline)
        renderPipeline->update(target, descriptor);
}

void CommandBufferGL::setViewport(int32_t x, int32_t y, int32_t width, int32_t height)
{
    // Kept for readPixels, which reads this rectangle when the target is the default one.
    viewportX = x;
    viewportY = y;
    viewportWidth = width;
    viewportHeight = height;
    GLStateCache::current().viewport(x, y, width, height);
}

void CommandBufferGL::setWinding(Winding winding)
{
    GLStateCache::current().frontFace(winding);
}

void CommandBufferGL::setVertexBuffer(Buffer* buffer)
{
    if (buffer && buffer != vertexBuffer)
        replaceRetained(vertexBuffer, buffer);
}

void CommandBufferGL::setProgramState(ProgramState* state)
{
    replaceRetained(programState, state);
}

void CommandBufferGL::setIndexBuffer(Buffer* buffer)
{
    if (buffer && buffer != indexBuffer)
        replaceRetained(indexBuffer, buffer);
}

// Null is ignored, so an instance buffer stays set for the later draws of the pass too, and goes
// only at endRenderPass.
void CommandBufferGL::setInstanceBuffer(Buffer* buffer)
{
    if (buffer && buffer != instanceBuffer)
        replaceRetained(instanceBuffer, buffer);
}

void CommandBufferGL::drawArrays(PrimitiveType type, size_t start, size_t count, bool wireframe)
{
    prepareDrawing();
    glDrawArrays(drawMode(type, wireframe), GLint(start), GLsizei(count));
    finishDraw();
}

// The count is in indices but the offset is in bytes: with 16-bit indices, drawing six from the
// seventh onwards takes count 6 and offset 12.
void CommandBufferGL::drawElements(PrimitiveType type, IndexFormat format, size_t count, size_t offset,
                                   bool wireframe)
{
    prepareDrawing();
    GLStateCache::current().bindBuffer(BufferType::INDEX, glNameOf(indexBuffer));
    glDrawElements(drawMode(type, wireframe), GLsizei(count), UtilsGL::toGLIndexType(format), byteOffset(offset));
    finishDraw();
}

void CommandBufferGL::drawElementsInstanced(PrimitiveType type, IndexFormat format, size_t count, size_t offset,
                                            int32_t instanceCount, bool wireframe)
{
    prepareDrawing();
    GLStateCache::current().bindBuffer(BufferType::INDEX, glNameOf(indexBuffer));
    glDrawElementsInstanced(drawMode(type, wireframe), GLsizei(count), UtilsGL::toGLIndexType(format),
                            byteOffset(offset), instanceCount);
    finishDraw();
}

// Each draw needs its own setProgramState: without one, the next draw would get no layout,
// uniforms or textures.
void CommandBufferGL::finishDraw()
{
    releaseAndClear(programState);
}

void CommandBufferGL::endRenderPass()
{
    releaseAndClear(indexBuffer);
    releaseAndClear(vertexBuffer);
    releaseAndClear(instanceBuffer);
}

void CommandBufferGL::prepareDrawing()
{
    GLStateCache& cache = GLStateCache::current();
    ProgramGL* program = renderPipeline ? renderPipeline->getProgram() : nullptr;
    cache.useProgram(program ? program->getHandler() : 0);

    uint32_t usedAttributes = 0;
    bindVertexAttributes(usedAttributes);
    setInstanceTransformAttributes(program, usedAttributes);
    // Arrays that an earlier draw enabled and this one does not use would still be fetched from
    // their old buffers. With 0b10111 enabled and 0b00111 used, 0b10000 remains and location 4 is
    // disabled. Both attribute steps must have added their bits by now, or their own arrays would
    // be switched off here.
    const uint32_t stale = cache.getEnabledAttributes() & ~usedAttributes;
    for (uint32_t location = 0; location < kTrackedAttributes; ++location) {
        if (stale & (1u << location))
            cache.disableVertexAttribArray(location);
    }
    bindUniformsAndTextures(program);
    applyDepthStencilAndCulling();
}

void CommandBufferGL::bindVertexAttributes(uint32_t& usedAttributes)
{
    // Without a valid layout no bits are added, so prepareDrawing turns off the tracked arrays
    // unless the instance columns claim them.
    const VertexLayout* layout = programState ? programState->getVertexLayout() : nullptr;
    if (!layout || !layout->isValid())
        return;
    GLStateCache& cache = GLStateCache::current();
    const uint32_t buffer = glNameOf(vertexBuffer);
    for (const auto& entry : layout->getAttributes()) {
        const VertexLayout::Attribute& attribute = entry.second;
        cache.enableVertexAttribArray(attribute.location);
        cache.vertexAttribPointer(attribute.location, buffer, UtilsGL::getGLAttributeSize(attribute.format),
                                  UtilsGL::toGLAttributeType(attribute.format), attribute.normalized,
                                  int32_t(layout->getStride()), attribute.offset);
        // The location may have carried an instance column in an earlier draw; it has to advance
        // per vertex again.
        cache.setVertexAttribDivisor(attribute.location, false);
        usedAttributes |= 1u << attribute.location;
    }
}

void CommandBufferGL::setInstanceTransformAttributes(const Program* program, uint32_t& usedAttributes)
{
    if (!instanceBuffer || !program)
        return;
    const int32_t first = program->getBuiltinAttributeLocation(Program::INSTANCE);
    // A negative location means the program has no instance attribute, so the buffer is left
    // unused for this draw.
    if (first < 0)
        return;
    GLStateCache& cache = GLStateCache::current();
    const uint32_t buffer = glNameOf(instanceBuffer);
    // A matrix attribute takes four consecutive locations, one per column. If the first is 3, the
    // columns use 3, 4, 5 and 6 at byte offsets 0, 16, 32 and 48.
    for (uint32_t column = 0; column < 4; ++column) {
        const uint32_t location = uint32_t(first) + column;
        cache.enableVertexAttribArray(location);
        cache.vertexAttribPointer(location, buffer, 4, GL_FLOAT, false, kInstanceMatrixStride, size_t(column) * 16);
        cache.setVertexAttribDivisor(location, true);
        usedAttributes |= 1u << location;
    }
}

void CommandBufferGL::bindUniformsAndTextures(ProgramGL* program)
{
    if (!programState)
        return;
    // The callbacks receive the program state and can still write uniforms to it, so they run
    // before its uniform buffer is fetched and sent.
    for (const auto& entry : programState->getCallbackUniforms())
        entry.second(programState, entry.first);
    size_t size = 0;
    const uint8_t* uniforms = programState->getUniformBuffer(&size);
    if (program)
        program->bindUniformBuffers(uniforms, size);

    GLStateCache& cache = GLStateCache::current();
    for (const auto& [location, info] : programState->getTextureBindings()) {
        for (size_t i = 0; i < info.textures.size(); ++i) {
            const TextureBackend* texture = info.textures[i];
            if (!texture || (texture->getTextureType() != TextureType::TEXTURE_2D &&
                             texture->getTextureType() != TextureType::TEXTURE_CUBE))
                continue;
            // The index list may be shorter than the texture list, and an entry of 2 or more is
            // not used; both cases fall back to plane 0. With indexes {1} and two textures, the
            // first binds plane 1 and the second plane 0.
            const int32_t plane = i < info.indexes.size() && info.indexes[i] < 2 ? info.indexes[i] : 0;
            // Binding acts on the active unit, so the unit has to be selected first.
            cache.activeTexture(GL_TEXTURE0 + uint32_t(info.slots[i]));
            cache.bindTexture(textureTarget(texture->getTextureType()), uint32_t(texture->getHandler(plane)));
        }
        // A single sampler goes through the program object. A sampler array sends all its slots in
        // one call, which acts on the program in use; prepareDrawing selected it earlier.
        if (info.slots.size() == 1 && program)
            program->setSamplerSlot(location, info.slots.front());
        else if (!info.slots.empty())
            glUniform1iv(location, GLsizei(info.slots.size()), info.slots.data());
    }
}

void CommandBufferGL::applyDepthStencilAndCulling()
{
    GLStateCache& cache = GLStateCache::current();
    // With no depth-stencil state the flags are NONE, which leads to the reset branch and keeps
    // the null pointer from being used.
    const DepthStencilFlags flags =
        depthStencilState ? depthStencilState->getDepthStencilInfo().flags : DepthStencilFlags::NONE;
    if (hasFlag(flags, DepthStencilFlags::DEPTH_TEST | DepthStencilFlags::STENCIL_TEST))
        depthStencilState->apply(stencilReferenceValueFront, stencilReferenceValueBack);
    else
        DepthStencilStateGL::reset();
    if (cullMode == CullMode::NONE) {
        cache.enableCullFace(false);
        return;
    }
    cache.enableCullFace(true);
    cache.cullFaceMode(UtilsGL::toGLCullMode(cullMode));
}

void CommandBufferGL::setScissorRect(bool enabled, float x, float y, float width, float height)
{
    GLStateCache& cache = GLStateCache::current();
    if (!enabled) {
        cache.enableScissorTest(false);
        return;
    }
    cache.enableScissorTest(true);
    // The casts drop the fraction, so a width of 99.9 becomes 99.
    cache.scissor(GLint(x), GLint(y), GLsizei(width), GLsizei(height));
}

// A null or default target is read over the last viewport; an off-screen one over the whole of its
// first colour texture. When there is no such texture or the area is empty, the callback still
// runs, with a descriptor nothing was written to.
void CommandBufferGL::readPixels(RenderTarget* target, ReadPixelsCallback callback)
{
    PixelBufferDescriptor pixels;
    if (!target || target->isDefaultRenderTarget()) {
        readRectangle(target, viewportX, viewportY, viewportWidth, viewportHeight, pixels);
    } else if (const TextureBackend* color = target->getColorAttachment(0).texture) {
        readRectangle(target, 0, 0, int32_t(color->getWidth()), int32_t(color->getHeight()), pixels);
    }
    if (callback)
        callback(pixels);
}

void CommandBufferGL::readRectangle(RenderTarget* target, int32_t x, int32_t y, int32_t width, int32_t height,
                                    PixelBufferDescriptor& pixels)
{
    if (width <= 0 || height <= 0)
        return;
    GLStateCache& cache = GLStateCache::current();
    if (target)
        static_cast<RenderTargetGL*>(target)->bindFrameBuffer();
    // Rows must come without padding, since rowBytes counts exactly four bytes per pixel.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    const size_t rowBytes = size_t(width) * 4;
    const size_t bytes = rowBytes * size_t(height);
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    cache.bindBuffer(BufferType::PIXEL_PACK, buffer);
    glBufferData(GL_PIXEL_PACK_BUFFER, GLsizeiptr(bytes), nullptr, GL_STATIC_DRAW);
    // With a pack buffer bound, the null pointer is an offset of 0 into that buffer, not a client
    // address.
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    if (const auto* mapped =
            static_cast<const uint8_t*>(glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, GLsizeiptr(bytes), GL_MAP_READ_BIT))) {
        // GL reads bottom row first; the descriptor runs top to bottom.
        uint8_t* rows = pixels.data.resize(int64_t(bytes));
        // For 100 by 50 pixels a row is 400 bytes, so output row 0 is copied from byte 19600, the
        // last row GL wrote, and row 49 from byte 0.
        for (int32_t row = 0; row < height; ++row)
            std::memcpy(rows + size_t(row) * rowBytes, mapped + size_t(height - 1 - row) * rowBytes, rowBytes);
        pixels.width = width;
        pixels.height = height;
    }
    glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
    // A pack buffer left bound would make later glReadPixels calls treat their pointer as an
    // offset.
    cache.bindBuffer(BufferType::PIXEL_PACK, 0);
    glDeleteBuffers(1, &buffer);
    cache.forgetBuffer(BufferType::PIXEL_PACK, buffer);
    // After an off-screen read framebuffer 0 is bound, so drawing to a target again needs a new
    // beginRenderPass.
    if (target && !target->isDefaultRenderTarget())
        cache.bindFramebuffer(0);
}

}
