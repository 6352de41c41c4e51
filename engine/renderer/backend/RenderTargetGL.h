#pragma once

#include <cstdint>

#include "renderer/backend/RenderTarget.h"

namespace ax::backend {

class DriverGL;

// The window's framebuffer (default) or a framebuffer object with texture attachments. Recorded
// attachments reach GL at the next update, when a render pass begins on the target.
class RenderTargetGL : public RenderTarget {
public:
    RenderTargetGL(bool isDefault, const DriverGL& driver);
    ~RenderTargetGL() override;

    void bindFrameBuffer() const;
    void unbindFrameBuffer() const;
    // Attaches what changed since the last update.
    void update();

    uint32_t getFramebuffer() const { return framebuffer; }

private:
    void attachColors() const;

    uint32_t framebuffer = 0;
};

}
