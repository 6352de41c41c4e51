/*
 * Filters the renderer's GL calls: a setter compares the wanted value with the one it last
 * recorded and calls GL only when they differ or the entry is marked unknown. The record mirrors
 * one context, so a GL call made around it leaves the two out of step. The forget methods belong
 * to object deletion, because GL drops bindings then and may hand the same name to a new object.
 * Two-face and per-face stencil state overlap in GL, so setting one form marks the other unknown.
 */
#include "renderer/backend/GLStateCache.h"

#include <memory>

#include "renderer/backend/GL.h"
#include "renderer/backend/UtilsGL.h"

namespace ax::backend {

namespace {

// Made before main runs, so every user finds a record.
std::unique_ptr<GLStateCache> record = std::make_unique<GLStateCache>();

}

// The reference is good only until the next reset, which destroys the record behind it.
GLStateCache& GLStateCache::current()
{
    return *record;
}

void GLStateCache::reset()
{
    // The new attribute masks start at 0, meaning arrays disabled and divisors 0. They have no
    // unknown state, so they match GL only where the context's attributes are at those defaults,
    // as in a new context.
    record = std::make_unique<GLStateCache>();
}

void GLStateCache::enableVertexAttribArray(uint32_t location)
{
    const uint32_t bit = 1u << location;
    // One bit stands for one location, so enabling location 3 twice reaches GL once. Locations the
    // 32-bit mask can't hold are ignored without a GL call.
    if (location >= 32 || (enabledAttributes & bit))
        return;
    enabledAttributes |= bit;
    glEnableVertexAttribArray(location);
}

void GLStateCache::disableVertexAttribArray(uint32_t location)
{
    const uint32_t bit = 1u << location;
    if (location >= 32 || !(enabledAttributes & bit))
        return;
    enabledAttributes &= ~bit;
    glDisableVertexAttribArray(location);
}

void GLStateCache::setVertexAttribDivisor(uint32_t location, bool instanced)
{
    if (location >= 32)
        return;
    const uint32_t bit = 1u << location;
    // The divisor is kept as one bit, so only 0 and 1 can be told apart; a location never set
    // counts as 0, which is GL's default.
    if (bool(instancedAttributes & bit) == instanced)
        return;
    instancedAttributes = instanced ? (instancedAttributes | bit) : (instancedAttributes & ~bit);
    glVertexAttribDivisor(location, instanced ? 1 : 0);
}

void GLStateCache::vertexAttribPointer(uint32_t location, uint32_t buffer, int32_t size, uint32_t type,
                                       bool normalized, int32_t stride, size_t offset)
{
    // Locations from kTrackedAttributes up are not recorded, so their calls go through each time.
    // An unchanged pointer returns before bindBuffer, so callers can't rely on `buffer` being
    // bound afterwards.
    if (location < kTrackedAttributes &&
        !attributePointer[location].change({buffer, size, type, normalized, stride, offset}))
        return;
    // glVertexAttribPointer takes its buffer from the current GL_ARRAY_BUFFER binding, so the bind
    // must come first. The offset is a byte position in that buffer, passed as a pointer.
    bindBuffer(BufferType::VERTEX, buffer);
    glVertexAttribPointer(location, size, type, normalized, stride, reinterpret_cast<const void*>(offset));
}

void GLStateCache::bindBuffer(BufferType type, uint32_t buffer)
{
    const auto index = size_t(type);
    if (index >= std::size(boundBuffer) || !boundBuffer[index].change(buffer))
        return;
    glBindBuffer(UtilsGL::toGLBufferType(type), buffer);
}

void GLStateCache::forgetBuffer(BufferType type, uint32_t buffer)
{
    const auto index = size_t(type);
    if (index < std::size(boundBuffer) && boundBuffer[index].value == buffer)
        boundBuffer[index].valid = false;
    // GL detaches a deleted buffer from the attributes that read it.
    if (type != BufferType::VERTEX)
        return;
    // A stale entry would make vertexAttribPointer skip its call when a new buffer gets the same
    // name and format, leaving the attribute without a source.
    for (Entry<AttributePointer>& entry : attributePointer) {
        if (entry.value.buffer == buffer)
            entry.valid = false;
    }
}

void GLStateCache::bindUniformBufferBase(uint32_t index, uint32_t buffer)
{
    // Just the latest pair is remembered, not one per index. Binding {0, 5}, {1, 6} and {0, 5}
    // again makes three GL calls; only a repeat straight after is skipped.
    if (!uniformBufferBinding.change({index, buffer}))
        return;
    glBindBufferBase(GL_UNIFORM_BUFFER, index, buffer);
    // It binds the general uniform-buffer point too.
    boundBuffer[size_t(BufferType::UNIFORM)].change(buffer);
}

void GLStateCache::activeTexture(uint32_t unit)
{
    if (activeTextureEntry.change(unit))
        glActiveTexture(unit);
}

int GLStateCache::activeUnitIndex() const
{
    // GL_TEXTURE3 gives 3. An unknown entry gives 0 because a new context starts on unit 0.
    return activeTextureEntry.valid ? int(activeTextureEntry.value) - GL_TEXTURE0 : 0;
}

void GLStateCache::bindTexture(uint32_t target, uint32_t texture)
{
    // Bindings are kept per unit, so activeTexture has to select the unit first. On a unit of
    // kTextureUnits or higher nothing is bound.
    const int unit = activeUnitIndex();
    if (unit < 0 || unit >= int(kTextureUnits))
        return;
    if (boundTexture[unit].change({target, texture}))
        glBindTexture(target, texture);
}

void GLStateCache::forgetTexture(uint32_t texture)
{
    // One texture may sit on several units, so the search goes on after a match.
    for (Entry<TextureBinding>& entry : boundTexture) {
        if (entry.value.texture == texture)
            entry.valid = false;
    }
}

void GLStateCache::viewport(int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (viewportEntry.change({x, y, width, height}))
        glViewport(x, y, width, height);
}

void GLStateCache::scissor(int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (scissorEntry.change({x, y, width, height}))
        glScissor(x, y, width, height);
}

void GLStateCache::cullFaceMode(uint32_t mode)
{
    if (cullFaceEntry.change(mode))
        glCullFace(mode);
}

void GLStateCache::frontFace(Winding winding)
{
    if (frontFaceEntry.change(uint32_t(winding)))
        glFrontFace(UtilsGL::toGLFrontFace(winding));
}

// The entry and the capability must describe the same switch; the one-line callers below pair
// them.
void GLStateCache::setCapability(Entry<bool>& entry, uint32_t capability, bool enabled)
{
    if (!entry.change(enabled))
        return;
    if (enabled)
        glEnable(capability);
    else
        glDisable(capability);
}

void GLStateCache::enableDepthTest(bool enabled) { setCapability(depthTest, GL_DEPTH_TEST, enabled); }
void GLStateCache::enableBlend(bool enabled) { setCapability(blend, GL_BLEND, enabled); }
void GLStateCache::enableScissorTest(bool enabled) { setCapability(scissorTest, GL_SCISSOR_TEST, enabled); }
void GLStateCache::enableStencilTest(bool enabled) { setCapability(stencilTest, GL_STENCIL_TEST, enabled); }
void GLStateCache::enableCullFace(bool enabled) { setCapability(cullFace, GL_CULL_FACE, enabled); }

void GLStateCache::bindFramebuffer(uint32_t name)
{
    if (framebuffer.change(name))
        glBindFramebuffer(GL_FRAMEBUFFER, name);
}

void GLStateCache::forgetFramebuffer(uint32_t name)
{
    // Deleting the bound framebuffer makes GL fall back to 0, so a later bind of a reused name
    // must not be skipped.
    if (framebuffer.value == name)
        framebuffer.valid = false;
}

void GLStateCache::blendEquation(uint32_t rgb, uint32_t alpha)
{
    if (blendEquationEntry.change({rgb, alpha}))
        glBlendEquationSeparate(rgb, alpha);
}

void GLStateCache::blendFunc(uint32_t sourceRGB, uint32_t destinationRGB, uint32_t sourceAlpha,
                             uint32_t destinationAlpha)
{
    if (blendFuncEntry.change({sourceRGB, destinationRGB, sourceAlpha, destinationAlpha}))
        glBlendFuncSeparate(sourceRGB, destinationRGB, sourceAlpha, destinationAlpha);
}

void GLStateCache::colorMask(bool red, bool green, bool blue, bool alpha)
{
    if (colorMaskEntry.change({red, green, blue, alpha}))
        glColorMask(red, green, blue, alpha);
}

void GLStateCache::depthMask(bool enabled)
{
    if (depthMaskEntry.change(enabled))
        glDepthMask(enabled);
}

void GLStateCache::depthFunc(uint32_t function)
{
    if (depthFuncEntry.change(function))
        glDepthFunc(function);
}

void GLStateCache::useProgram(uint32_t name)
{
    if (program.change(name))
        glUseProgram(name);
}

void GLStateCache::stencilFunc(uint32_t function, int32_t reference, uint32_t mask)
{
    // The combined entry is never valid together with a per-face one. An early return here
    // therefore means that no per-face call came in between and both faces still hold these
    // values.
    if (!stencilFuncEntry.change({function, reference, mask}))
        return;
    // One call sets both faces, so what the per-face entries hold is no longer known (and back).
    stencilFuncFrontEntry.valid = stencilFuncBackEntry.valid = false;
    glStencilFunc(function, reference, mask);
}

void GLStateCache::stencilFuncFront(uint32_t function, int32_t reference, uint32_t mask)
{
    if (!stencilFuncFrontEntry.change({function, reference, mask}))
        return;
    // The faces may now differ, so the combined value is unknown. The back entry keeps its state,
    // since GL_FRONT leaves that face alone.
    stencilFuncEntry.valid = false;
    glStencilFuncSeparate(GL_FRONT, function, reference, mask);
}

void GLStateCache::stencilFuncBack(uint32_t function, int32_t reference, uint32_t mask)
{
    if (!stencilFuncBackEntry.change({function, reference, mask}))
        return;
    stencilFuncEntry.valid = false;
    glStencilFuncSeparate(GL_BACK, function, reference, mask);
}

void GLStateCache::stencilOp(uint32_t stencilFail, uint32_t depthFail, uint32_t pass)
{
    if (!stencilOpEntry.change({stencilFail, depthFail, pass}))
        return;
    // After this a per-face call reaches GL even when it repeats these values.
    stencilOpFrontEntry.valid = stencilOpBackEntry.valid = false;
    glStencilOp(stencilFail, depthFail, pass);
}

void GLStateCache::stencilOpFront(uint32_t stencilFail, uint32_t depthFail, uint32_t pass)
{
    if (!stencilOpFrontEntry.change({stencilFail, depthFail, pass}))
        return;
    stencilOpEntry.valid = false;
    glStencilOpSeparate(GL_FRONT, stencilFail, depthFail, pass);
}

void GLStateCache::stencilOpBack(uint32_t stencilFail, uint32_t depthFail, uint32_t pass)
{
    if (!stencilOpBackEntry.change({stencilFail, depthFail, pass}))
        return;
    stencilOpEntry.valid = false;
    glStencilOpSeparate(GL_BACK, stencilFail, depthFail, pass);
}

void GLStateCache::stencilMask(uint32_t mask)
{
    if (!stencilMaskEntry.change(mask))
        return;
    stencilMaskFrontEntry.valid = stencilMaskBackEntry.valid = false;
    glStencilMask(mask);
}

void GLStateCache::stencilMaskFront(uint32_t mask)
{
    if (!stencilMaskFrontEntry.change(mask))
        return;
    // Take stencilMask(255), stencilMaskFront(0), stencilMask(255): without this line the third
    // call would match its old entry and be skipped, leaving the front mask at 0.
    stencilMaskEntry.valid = false;
    glStencilMaskSeparate(GL_FRONT, mask);
}

void GLStateCache::stencilMaskBack(uint32_t mask)
{
    if (!stencilMaskBackEntry.change(mask))
        return;
    stencilMaskEntry.valid = false;
    glStencilMaskSeparate(GL_BACK, mask);
}

}
