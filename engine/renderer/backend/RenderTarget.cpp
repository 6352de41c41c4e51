/*
 * Records which textures a target draws to and marks each changed buffer in dirtyFlags. The
 * setters go through replaceAttachment, which moves the references and resets the mip level; a
 * derived class reads the flags later and clears them.
 */
#include "renderer/backend/RenderTarget.h"

#include "renderer/backend/TextureBackend.h"

namespace ax::backend {

namespace {

void releaseAttachment(RenderTarget::Attachment& attachment)
{
    if (attachment.texture)
        attachment.texture->release();
    // Resetting the level too lets isEmpty recognise the slot afterwards.
    attachment = {};
}

bool isEmpty(const RenderTarget::Attachment& attachment)
{
    return !attachment.texture && attachment.level == 0;
}

}

RenderTarget::~RenderTarget()
{
    for (Attachment& attachment : colorAttachments)
        releaseAttachment(attachment);
    releaseAttachment(depthAttachment);
    releaseAttachment(stencilAttachment);
}

void RenderTarget::setColorAttachment(TextureBackend* texture)
{
    for (int i = 1; i < kColorAttachments; ++i) {
        // Bit i matches the flag of colour attachment i, so i = 2 gives 4, COLOR2. Slots already
        // empty stay unmarked and cost no re-attachment.
        if (!isEmpty(colorAttachments[size_t(i)]))
            markDirty(TargetBufferFlags(1u << i));
        releaseAttachment(colorAttachments[size_t(i)]);
    }
    replaceAttachment(colorAttachments[0], texture, TargetBufferFlags::COLOR0);
}

void RenderTarget::setDepthAttachment(TextureBackend* texture)
{
    replaceAttachment(depthAttachment, texture, TargetBufferFlags::DEPTH);
}

void RenderTarget::setStencilAttachment(TextureBackend* texture)
{
    replaceAttachment(stencilAttachment, texture, TargetBufferFlags::STENCIL);
}

void RenderTarget::replaceAttachment(Attachment& attachment, TextureBackend* texture, TargetBufferFlags flag)
{
    if (attachment.texture != texture || attachment.level != 0)
        markDirty(flag);
    // Retain first: the new texture may be the one being released.
    if (texture)
        texture->retain();
    releaseAttachment(attachment);
    attachment.texture = texture;
}

}
