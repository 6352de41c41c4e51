/*
 * Redirects the drawing queued between begin() and end() into an off-screen texture and shows that
 * texture through a sprite. The work falls into two phases: begin() and end() run while the scene
 * is visited and change the matrix and group stacks, whereas onBegin() and onEnd() run from queued
 * callbacks at render time and switch target, viewport and matrices. Initialisation must have
 * succeeded first, since the sprite and the render target are then used unchecked. Each begin()
 * needs a matching end(), which pops what begin() pushed.
 */
#include "2d/RenderTexture.h"

#include <memory>

#include "2d/sprites/Sprite.h"
#include "base/Configuration.h"
#include "base/Director.h"
#include "base/Utils.h"
#include "renderer/commands/CallbackCommand.h"
#include "renderer/commands/GroupCommand.h"
#include "renderer/Texture2D.h"
#include "renderer/backend/DriverBase.h"
#include "renderer/backend/RenderTarget.h"

namespace ax {

namespace {

using backend::TargetBufferFlags;
using Stack = Director::MatrixStackType;

// x × scale / total, truncated; 0 for an empty total.
int32_t scaledOffset(float x, float scale, float total)
{
    return total > 0.0f ? int32_t(x * scale / total) : 0;
}

// The command is returned after queueing so that callers whose callback captures a bare node
// pointer can attach keepAlive() to it.
CallbackCommand* queueCallback(Renderer* renderer, float order, std::function<void()> func)
{
    CallbackCommand* command = renderer->nextCallbackCommand();
    command->setGlobalOrder(order);
    command->func = std::move(func);
    renderer->addCommand(command);
    return command;
}

}

RenderTexture* RenderTexture::create(int32_t width, int32_t height, bool sharedRenderTarget)
{
    return createWithFormat(width, height, backend::PixelFormat::RGBA8, sharedRenderTarget);
}

RenderTexture* RenderTexture::createWithFormat(int32_t width, int32_t height, backend::PixelFormat format,
                                               bool sharedRenderTarget)
{
    auto* node = new RenderTexture();
    if (!node->initWithWidthAndHeight(width, height, format, backend::PixelFormat::NONE, sharedRenderTarget)) {
        delete node;
        return nullptr;
    }
    node->autorelease();
    return node;
}

RenderTexture::~RenderTexture()
{
    if (renderTarget)
        renderTarget->release();
    if (sprite)
        sprite->release();
    if (depthStencilTexture)
        depthStencilTexture->release();
}

bool RenderTexture::initWithWidthAndHeight(int32_t width, int32_t height, backend::PixelFormat,
                                           backend::PixelFormat depthStencilFormat, bool sharedRenderTarget)
{
    rtTextureRect = Rect(0, 0, float(width), float(height));
    fullRect = rtTextureRect;
    const float scale = getDirector()->getContentScaleFactor();
    // Fractions are dropped: 101 points at a scale of 1.5 become 151 pixels. Without support for
    // other sizes the texture itself is rounded up, 200 pixels to 256, while viewport and content
    // size stay at 200.
    const auto pixelWidth = int32_t(float(width) * scale);
    const auto pixelHeight = int32_t(float(height) * scale);
    fullViewport = Rect(0, 0, float(pixelWidth), float(pixelHeight));
    setContentSize(Size(float(pixelWidth), float(pixelHeight)));

    backend::TextureDescriptor descriptor;
    descriptor.textureType = backend::TextureType::TEXTURE_2D;
    descriptor.textureFormat = backend::PixelFormat::RGBA8;
    descriptor.textureUsage = backend::TextureUsage::RENDER_TARGET;
    const bool npot = Configuration::getInstance()->supportsNPOT();
    descriptor.width = uint32_t(npot ? pixelWidth : utils::nextPowerOfTwo(pixelWidth));
    descriptor.height = uint32_t(npot ? pixelHeight : utils::nextPowerOfTwo(pixelHeight));
    descriptor.depth = 0;
    descriptor.samplerDescriptor = {backend::SamplerFilter::LINEAR, backend::SamplerFilter::LINEAR,
                                    backend::SamplerAddressMode::CLAMP_TO_EDGE,
                                    backend::SamplerAddressMode::CLAMP_TO_EDGE};
    auto* color = new Texture2D();
    color->updateTextureDescriptor(descriptor, true);

    // The create functions pass NONE as the depth-stencil format, so through them only a shared
    // render target brings a depth-stencil texture. The descriptor is reused with just the format
    // changed, which keeps both attachments the same size.
    if (depthStencilFormat == backend::PixelFormat::D24S8 || sharedRenderTarget) {
        if (depthStencilTexture)
            depthStencilTexture->release();
        descriptor.textureFormat = backend::PixelFormat::D24S8;
        depthStencilTexture = new Texture2D();
        depthStencilTexture->updateTextureDescriptor(descriptor, false);
    }
    backend::TextureBackend* colorBackend = color->getBackendTexture();
    backend::TextureBackend* depthBackend = depthStencilTexture ? depthStencilTexture->getBackendTexture() : nullptr;

    if (renderTarget)
        renderTarget->release();
    if (sharedRenderTarget) {
        // The shared target belongs to the renderer, so it is retained here; a target from the
        // driver is kept without an extra retain. Either way the node holds one reference, which
        // the destructor or a repeated initialisation releases.
        renderTarget = getDirector()->getRenderer()->getOffscreenRenderTarget();
        if (renderTarget)
            renderTarget->retain();
    } else {
        backend::DriverBase* driver = backend::DriverBase::getInstance();
        renderTarget = driver ? driver->newRenderTarget(colorBackend, depthBackend, depthBackend) : nullptr;
    }
    // Without a device there is nothing to draw into: no render texture rather than a crash.
    if (!renderTarget) {
        color->release();
        return false;
    }
    // A shared target was not created with this node's textures, so they are attached explicitly;
    // for a new target this sets the same ones again.
    renderTarget->setColorAttachment(colorBackend);
    renderTarget->setDepthAttachment(depthBackend);
    renderTarget->setStencilAttachment(depthBackend);
    clearColorAttachment();
    color->setLinearFiltering();

    if (sprite) {
        sprite->removeFromParent();
        sprite->release();
    }
    // The sprite is kept by this reference and not added as a child, which is why visit(),
    // onEnter() and onExit() forward to it by hand. It is also the only route to the colour
    // texture, through colorTexture().
    sprite = Sprite::createWithTexture(color);
    sprite->retain();
    sprite->setAnchorPoint(Vec2(0.5f, 0.5f));
    sprite->setPositionXY(float(pixelWidth) * 0.5f, float(pixelHeight) * 0.5f);
    sprite->setFlippedY(true);
    // Blend function and colour handling both follow the texture's own flag; if they disagreed,
    // alpha would be applied twice or not at all.
    const bool premultiplied = color->hasPremultipliedAlpha();
    sprite->setBlendFunc(premultiplied ? BlendFunc::ALPHA_PREMULTIPLIED : BlendFunc::ALPHA_NON_PREMULTIPLIED);
    sprite->setColorPremultiplied(premultiplied);
    // The sprite holds the colour texture from here on.
    color->release();
    return true;
}

Texture2D* RenderTexture::colorTexture() const
{
    return sprite ? sprite->getTexture() : nullptr;
}

void RenderTexture::clearColorAttachment()
{
    Renderer* renderer = getDirector()->getRenderer();
    // The commands run at the next render, which this node need not live to see: they hold the render
    // target themselves.
    renderTarget->retain();
    // The deleter gives back the reference taken above once the last copy of the callback holding
    // it is destroyed.
    std::shared_ptr<backend::RenderTarget> target(renderTarget, [](backend::RenderTarget* t) { t->release(); });
    // The target to restore is known only at render time, so the first callback writes it into
    // this shared slot and the second reads it. A value captured now could be out of date by then.
    auto previous = std::make_shared<backend::RenderTarget*>(nullptr);
    queueCallback(renderer, 0, [renderer, target, previous] {
        *previous = renderer->getRenderTarget();
        renderer->setRenderTarget(target.get());
    });
    renderer->clear(TargetBufferFlags::COLOR0, Color4F(0, 0, 0, 0), 1, 0, getGlobalZOrder());
    queueCallback(renderer, 0, [renderer, previous] { renderer->setRenderTarget(*previous); });
}

void RenderTexture::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags)
{
    // Leaving before the push keeps the matrix stack balanced for a hidden node.
    if (!isVisible())
        return;
    const uint32_t flags = applyParentTransform(parentTransform, parentFlags);
    Director* director = getDirector();
    director->pushMatrix(Stack::MODELVIEW);
    director->loadMatrix(Stack::MODELVIEW, getModelViewTransform());
    sprite->visit(renderer, getModelViewTransform(), flags);
    if (isSeenByVisitingCamera())
        draw(renderer, getModelViewTransform(), flags);
    director->popMatrix(Stack::MODELVIEW);
}

void RenderTexture::draw(Renderer*, const Mat4&, uint32_t) {}

void RenderTexture::onEnter()
{
    Node::onEnter();
    sprite->onEnter();
}

void RenderTexture::onExit()
{
    sprite->onExit();
    Node::onExit();
}

void RenderTexture::adjustProjection()
{
    Director* director = getDirector();
    director->setProjection(director->getProjection());
    const Size window = director->getWindowSizeInPixels();
    const Size texture = colorTexture()->getContentSizeInPixels();
    // For a window 800 pixels wide and a texture of 200 the ratio is 4, the bounds are -0.25 and
    // 0.25, and the matrix scales x by 2 / 0.5 = 4. What filled a quarter of the window's width
    // then fills the texture.
    const float widthRatio = window.width / texture.width;
    const float heightRatio = window.height / texture.height;
    Mat4 ortho;
    Mat4::createOrthographicOffCenter(-1.0f / widthRatio, 1.0f / widthRatio, -1.0f / heightRatio,
                                      1.0f / heightRatio, -1, 1, &ortho);
    director->multiplyMatrix(Stack::PROJECTION, ortho);
}

void RenderTexture::begin()
{
    Director* director = getDirector();
    director->pushMatrix(Stack::PROJECTION);
    // The matrices are copied before adjustProjection(), because onBegin() loads these copies and
    // adjusts them itself; copying afterwards would feed it an already adjusted matrix. The
    // adjustment is needed now as well: nodes such as ProgressTimer read the projection stack
    // while they are visited, long before onBegin() runs.
    projectionMatrix = director->getMatrix(Stack::PROJECTION);
    director->pushMatrix(Stack::MODELVIEW);
    modelViewMatrix = director->getMatrix(Stack::MODELVIEW);
    adjustProjection();

    Renderer* renderer = director->getRenderer();
    GroupCommand* group = renderer->nextGroupCommand();
    group->init(getGlobalZOrder());
    // The group command goes into the enclosing queue before its own queue is pushed; in the
    // opposite order the group would be added to itself.
    renderer->addCommand(group);
    renderer->pushGroup(group->getRenderQueueID());
    queueCallback(renderer, getGlobalZOrder(), [this] { onBegin(); })->keepAlive(this);
}

void RenderTexture::beginWithClear(float r, float g, float b, float a, float depth, int32_t stencil,
                                   TargetBufferFlags flags)
{
    clearColor = Color4F(r, g, b, a);
    clearDepth = depth;
    clearStencil = stencil;
    clearFlags = flags;
    // Asking for no clear stays no clear; a request for depth alone turns into a colour clear when
    // there is no depth-stencil texture.
    if (clearFlags != TargetBufferFlags::NONE && !depthStencilTexture)
        clearFlags = TargetBufferFlags::COLOR0;
    // begin() comes first so that the clear is queued inside the group, behind the callback that
    // switches the target.
    begin();
    getDirector()->getRenderer()->clear(clearFlags, clearColor, clearDepth, uint32_t(clearStencil),
                                        getGlobalZOrder());
}

void RenderTexture::beginWithClear(float r, float g, float b, float a, float depth, int32_t stencil)
{
    beginWithClear(r, g, b, a, depth, stencil, TargetBufferFlags::ALL);
}

void RenderTexture::beginWithClear(float r, float g, float b, float a, float depth)
{
    beginWithClear(r, g, b, a, depth, 0, TargetBufferFlags::COLOR0 | TargetBufferFlags::DEPTH);
}

void RenderTexture::beginWithClear(float r, float g, float b, float a)
{
    // The zero depth and stencil have no effect on the clear, as only the colour flag is set, but
    // they do replace the stored values.
    beginWithClear(r, g, b, a, 0, 0, TargetBufferFlags::COLOR0);
}

void RenderTexture::end()
{
    Director* director = getDirector();
    Renderer* renderer = director->getRenderer();
    // Queued before popGroup(), so that the restore belongs to this group and not to the enclosing
    // one.
    queueCallback(renderer, getGlobalZOrder(), [this] { onEnd(); })->keepAlive(this);
    renderer->popGroup();
    director->popMatrix(Stack::PROJECTION);
    director->popMatrix(Stack::MODELVIEW);
}

void RenderTexture::onBegin()
{
    Director* director = getDirector();
    // Each current value is read before it is replaced, since onEnd() can restore only what was
    // saved here. The fields hold a single set, so this node must reach onEnd() before its next
    // onBegin().
    savedProjection = director->getMatrix(Stack::PROJECTION);
    director->loadMatrix(Stack::PROJECTION, projectionMatrix);
    savedModelView = director->getMatrix(Stack::MODELVIEW);
    director->loadMatrix(Stack::MODELVIEW, modelViewMatrix);
    adjustProjection();

    Renderer* renderer = director->getRenderer();
    const float viewportWidth = fullViewport.size.width;
    const float viewportHeight = fullViewport.size.height;
    // Initialisation leaves both rects equal, which makes the offset 0. A difference of 10 in a
    // rect 100 wide with a 200 pixel viewport would give 20.
    const int32_t x = scaledOffset(fullRect.origin.x - rtTextureRect.origin.x, viewportWidth, fullRect.size.width);
    const int32_t y = scaledOffset(fullRect.origin.y - rtTextureRect.origin.y, viewportHeight, fullRect.size.height);
    savedViewport = renderer->getViewport();
    renderer->setViewport(x, y, int32_t(viewportWidth), int32_t(viewportHeight));
    previousRenderTarget = renderer->getRenderTarget();
    renderer->setRenderTarget(renderTarget);
}

void RenderTexture::onEnd()
{
    Director* director = getDirector();
    // The matrices are loaded back rather than popped, because onBegin() overwrote the top of each
    // stack without pushing.
    director->loadMatrix(Stack::PROJECTION, savedProjection);
    director->loadMatrix(Stack::MODELVIEW, savedModelView);
    Renderer* renderer = director->getRenderer();
    renderer->setViewport(savedViewport.x, savedViewport.y, savedViewport.width, savedViewport.height);
    renderer->setRenderTarget(previousRenderTarget);
}

}
