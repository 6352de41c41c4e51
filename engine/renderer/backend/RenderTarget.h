#pragma once

#include <array>
#include <cstdint>

#include "base/Object.h"
#include "renderer/backend/Types.h"

namespace ax::backend {

class TextureBackend;

// Where a render pass draws: the window's framebuffer or textures. Attachments are retained and
// recorded at once; the dirty set tells the GPU object what to re-attach on its next update.
class RenderTarget : public Object {
public:
    struct Attachment {
        TextureBackend* texture = nullptr;
        uint8_t level = 0;
    };
    static constexpr int kColorAttachments = 4;

    explicit RenderTarget(bool isDefault) : defaultRenderTarget(isDefault) {}
    ~RenderTarget() override;

    // Attachment 0 becomes the texture at level 0; attachments 1 to 3 become empty.
    void setColorAttachment(TextureBackend* texture);
    void setDepthAttachment(TextureBackend* texture);
    void setStencilAttachment(TextureBackend* texture);

    const Attachment& getColorAttachment(int index = 0) const { return colorAttachments[size_t(index)]; }
    const Attachment& getDepthAttachment() const { return depthAttachment; }
    const Attachment& getStencilAttachment() const { return stencilAttachment; }
    bool isDefaultRenderTarget() const { return defaultRenderTarget; }
    TargetBufferFlags getDirtyFlags() const { return dirtyFlags; }
    void clearDirtyFlags() { dirtyFlags = TargetBufferFlags::NONE; }

protected:
    void markDirty(TargetBufferFlags flag) { dirtyFlags = dirtyFlags | flag; }
    void replaceAttachment(Attachment& attachment, TextureBackend* texture, TargetBufferFlags flag);

    std::array<Attachment, kColorAttachments> colorAttachments;
    Attachment depthAttachment;
    Attachment stencilAttachment;
    bool defaultRenderTarget;
    TargetBufferFlags dirtyFlags = TargetBufferFlags::NONE;
};

}
