#pragma once

#include <cstdint>

#include "base/Color.h"
#include "base/math/Mat4.h"
#include "base/Node.h"
#include "base/math/Rect.h"
#include "renderer/PixelFormat.h"
#include "renderer/Renderer.h"
#include "renderer/backend/Types.h"

namespace ax {

class Sprite;

namespace backend {
class RenderTarget;
}

// A node that owns an off-screen colour texture (and optionally a depth-stencil texture) bound to a
// render target, and shows it through a sprite of its own. Whatever the owner visits between begin()
// and end() draws into the texture; the switches of target, viewport and matrices are queued as
// callback commands inside one render group and happen when the frame is rendered. Each render
// texture saves its own state, so different ones may nest. Main thread only.
class RenderTexture : public Node {
public:
    // Sizes in points. The colour texture is RGBA8 whatever format is asked for.
    static RenderTexture* create(int32_t width, int32_t height, bool sharedRenderTarget = false);
    static RenderTexture* createWithFormat(int32_t width, int32_t height, backend::PixelFormat format,
                                           bool sharedRenderTarget = false);

    ~RenderTexture() override;

    void onEnter() override;
    void onExit() override;
    // Adds nothing: drawing into the texture happens only between begin() and end().
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    // Shows the sprite; the node's children are not visited.
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;

    virtual void begin();
    // Without a depth-stencil texture any clear becomes a colour clear.
    virtual void beginWithClear(float r, float g, float b, float a, float depth, int32_t stencil,
                                backend::TargetBufferFlags flags);
    virtual void beginWithClear(float r, float g, float b, float a, float depth, int32_t stencil);
    virtual void beginWithClear(float r, float g, float b, float a, float depth);
    virtual void beginWithClear(float r, float g, float b, float a);
    virtual void end();
    virtual void setClearDepth(float depth) { clearDepth = depth; }
    virtual void setClearStencil(int32_t stencil) { clearStencil = stencil; }

    bool initWithWidthAndHeight(int32_t width, int32_t height, backend::PixelFormat format,
                                backend::PixelFormat depthStencilFormat, bool sharedRenderTarget);

    Sprite* getSprite() const { return sprite; }
    backend::RenderTarget* getRenderTarget() const { return renderTarget; }
    Texture2D* getDepthStencilTexture() const { return depthStencilTexture; }
    const Rect& getFullViewport() const { return fullViewport; }
    float getClearDepth() const { return clearDepth; }
    int32_t getClearStencil() const { return clearStencil; }
    backend::TargetBufferFlags getClearFlags() const { return clearFlags; }
    const Color4F& getClearColor() const { return clearColor; }

protected:
    RenderTexture() = default;

    // Run by the queued commands, which keep the node alive until the renderer drops them.
    void onBegin();
    void onEnd();
    // Queues a clear of the colour texture to transparent black for the next render.
    void clearColorAttachment();

private:
    Texture2D* colorTexture() const;
    // Scales the window projection so that the texture's area covers the whole render target.
    void adjustProjection();

    Rect rtTextureRect;
    Rect fullRect;
    // In pixels.
    Rect fullViewport;
    ScissorRect savedViewport;
    Texture2D* depthStencilTexture = nullptr;
    backend::RenderTarget* renderTarget = nullptr;
    backend::RenderTarget* previousRenderTarget = nullptr;
    Color4F clearColor;
    float clearDepth = 1.0f;
    int32_t clearStencil = 0;
    backend::TargetBufferFlags clearFlags = backend::TargetBufferFlags::NONE;
    Sprite* sprite = nullptr;
    Mat4 savedModelView;
    Mat4 savedProjection;
    Mat4 modelViewMatrix;
    Mat4 projectionMatrix;
};

}
