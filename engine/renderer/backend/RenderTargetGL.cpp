/*
 * Mirrors the attachments recorded by the base class into a GL framebuffer object. The attach
 * calls work on whichever framebuffer is bound, and update does not bind one itself, so
 * bindFrameBuffer has to come first. The default target borrows the driver's framebuffer and
 * neither attaches to it nor deletes it.
 */
#include "renderer/backend/RenderTargetGL.h"

#include "renderer/backend/DriverGL.h"
#include "renderer/backend/GL.h"
#include "renderer/backend/GLLoader.h"
#include "renderer/backend/GLStateCache.h"
#include "renderer/backend/TextureBackend.h"

namespace ax::backend {

namespace {

constexpr uint32_t kColorBits = 0xF;

GLuint planeZero(const RenderTarget::Attachment& attachment)
{
    // Name 0 makes glFramebufferTexture2D detach what was at the point.
    return attachment.texture ? GLuint(attachment.texture->getHandler(0)) : 0;
}

void attach(uint32_t point, const RenderTarget::Attachment& attachment)
{
    glFramebufferTexture2D(GL_FRAMEBUFFER, point, GL_TEXTURE_2D, planeZero(attachment), attachment.level);
}

}

RenderTargetGL::RenderTargetGL(bool isDefault, const DriverGL& driver) : RenderTarget(isDefault)
{
    if (isDefault)
        framebuffer = driver.getDefaultFBO();
    else
        glGenFramebuffers(1, &framebuffer);
}

RenderTargetGL::~RenderTargetGL()
{
    // Once the context is gone its objects went with it: there is nothing left to delete.
    if (defaultRenderTarget || !GLLoader::isLoaded())
        return;
    GLStateCache& cache = GLStateCache::current();
    cache.bindFramebuffer(framebuffer);
    for (int i = 0; i < kColorAttachments; ++i)
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + uint32_t(i), GL_TEXTURE_2D, 0, 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
    // Deleting a bound framebuffer makes GL fall back to 0 on its own; binding 0 through the cache
    // first keeps the cached binding true.
    cache.bindFramebuffer(0);
    glDeleteFramebuffers(1, &framebuffer);
}

void RenderTargetGL::bindFrameBuffer() const
{
    GLStateCache::current().bindFramebuffer(framebuffer);
}

void RenderTargetGL::unbindFrameBuffer() const
{
    GLStateCache::current().bindFramebuffer(0);
}

void RenderTargetGL::update()
{
    const uint32_t dirty = uint32_t(dirtyFlags);
    if (dirty == 0)
        return;
    // The window's framebuffer takes no texture attachments, so its recorded changes are dropped.
    if (defaultRenderTarget) {
        clearDirtyFlags();
        return;
    }
    if (dirty & kColorBits)
        attachColors();
    if (dirty & uint32_t(TargetBufferFlags::DEPTH))
        attach(GL_DEPTH_ATTACHMENT, depthAttachment);
    if (dirty & uint32_t(TargetBufferFlags::STENCIL))
        attach(GL_STENCIL_ATTACHMENT, stencilAttachment);
    // The flags are cleared last because attachColors reads them again to pick the points to
    // attach.
    clearDirtyFlags();
}

void RenderTargetGL::attachColors() const
{
    // glDrawBuffers replaces the whole list, so it is built from all four slots, changed or not.
    // With a texture in slot 0 alone the list is GL_COLOR_ATTACHMENT0 and three times GL_NONE.
    GLenum drawBuffers[kColorAttachments] = {GL_NONE, GL_NONE, GL_NONE, GL_NONE};
    for (int i = 0; i < kColorAttachments; ++i) {
        const Attachment& attachment = colorAttachments[size_t(i)];
        const uint32_t point = GL_COLOR_ATTACHMENT0 + uint32_t(i);
        if (attachment.texture)
            drawBuffers[i] = point;
        if (uint32_t(dirtyFlags) & (1u << i))
            attach(point, attachment);
    }
    glDrawBuffers(kColorAttachments, drawBuffers);
}

}
