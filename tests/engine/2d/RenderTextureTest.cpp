/*
 * Checks the node that renders into a texture. Calls such as begin(), end() and the clears queue
 * commands that take effect when the renderer runs, so the tests place a StateProbe among them to
 * record the target, viewport and projection in force at that moment. Other tests read the passes
 * noted by the recording GPU, and two of them free the node before rendering to show that the
 * queued commands keep what they need. The final test draws through GL and reads pixels back.
 */
#include <gtest/gtest.h>

#include <vector>

#include "2d/DrawNode.h"
#include "2d/RenderTexture.h"
#include "2d/sprites/Sprite.h"
#include "NodeRenderFixture.h"
#include "renderer/commands/CallbackCommand.h"
#include "renderer/Texture2D.h"
#include "renderer/backend/RenderTarget.h"
#include "support/GLSceneFixture.h"

namespace {

using ax::Color4F;
using ax::RenderTexture;
using ax::backend::TargetBufferFlags;
using Stack = ax::Director::MatrixStackType;

// What the renderer and the director held when a probe's command ran.
struct RenderState {
    ax::ScissorRect viewport;
    // Held for comparison only; the probe takes no reference to the target.
    ax::backend::RenderTarget* target;
    ax::Mat4 projection;
};

// Visiting the probe queues a callback, which appends one RenderState to the test's vector when
// the renderer reaches it. Its place among the other commands decides what it sees.
class StateProbe : public ax::Node {
public:
    // The constructor hands the object to the autorelease pool, so a plain new needs no matching
    // release. The vector is held by reference and must outlive the render.
    explicit StateProbe(std::vector<RenderState>& seen) : seen(seen) { autorelease(); }

    void draw(ax::Renderer* renderer, const ax::Mat4&, uint32_t) override
    {
        ax::CallbackCommand* command = renderer->nextCallbackCommand();
        // The callback keeps a bare pointer to the probe, so the probe must still be alive at
        // render(); a test that drains the pool before then has to retain it.
        command->func = [this, renderer] {
            // The state is read here and not in draw(), because during the visit the queued target
            // and viewport changes have not yet run.
            seen.push_back({renderer->getViewport(), renderer->getRenderTarget(),
                            ax::Director::getInstance()->getMatrix(Stack::PROJECTION)});
        };
        renderer->addCommand(command);
    }

private:
    std::vector<RenderState>& seen;
};

class RenderTextureTest : public ax::test::NodeRenderFixture {};

TEST_F(RenderTextureTest, TextureTargetAndSpriteMatchThePixelSize)
{
    RenderTexture* rt = RenderTexture::createWithFormat(100, 50, ax::backend::PixelFormat::RGB8);
    ASSERT_NE(rt, nullptr);
    EXPECT_EQ(rt->getContentSize(), ax::Size(100, 50));
    ax::Sprite* sprite = rt->getSprite();
    ASSERT_NE(sprite, nullptr);
    ax::Texture2D* color = sprite->getTexture();
    EXPECT_EQ(color->getPixelsWide(), 100);
    EXPECT_EQ(color->getPixelsHigh(), 50);
    // RGB8 was asked for, but the texture is created with an alpha channel.
    EXPECT_EQ(color->getPixelFormat(), ax::backend::PixelFormat::RGBA8);
    EXPECT_TRUE(color->hasPremultipliedAlpha());
    // The centre of the 100 x 50 area, so the sprite covers the node's content exactly.
    EXPECT_EQ(sprite->getPosition(), ax::Vec2(50, 25));
    // Rendered rows run from the bottom up while image rows run from the top down, so the sprite
    // flips to show the picture upright.
    EXPECT_TRUE(sprite->isFlippedY());
    EXPECT_EQ(sprite->getBlendFunc(), ax::BlendFunc::ALPHA_PREMULTIPLIED);
    // The sprite is not in the node tree, so code that walks the children won't meet it.
    EXPECT_EQ(sprite->getParent(), nullptr);
    EXPECT_EQ(rt->getRenderTarget()->getColorAttachment().texture, color->getBackendTexture());
    EXPECT_EQ(rt->getDepthStencilTexture(), nullptr);

    // With the third argument set, the node uses the renderer's common offscreen target and
    // attaches its own depth-stencil texture to it.
    RenderTexture* shared = RenderTexture::create(10, 10, true);
    EXPECT_EQ(shared->getRenderTarget(), renderer->getOffscreenRenderTarget());
    ASSERT_NE(shared->getDepthStencilTexture(), nullptr);
    EXPECT_EQ(shared->getRenderTarget()->getDepthAttachment().texture,
              shared->getDepthStencilTexture()->getBackendTexture());
}

TEST_F(RenderTextureTest, DrawingBetweenBeginAndEndUsesTheTargetAndViewportAndRestoresThemAfter)
{
    RenderTexture* rt = RenderTexture::create(40, 20);
    std::vector<RenderState> seen;
    auto* inside = new StateProbe(seen);
    auto* after = new StateProbe(seen);
    // An offset viewport of another size than the texture makes a missing restore visible.
    renderer->setViewport(1, 2, 200, 100);
    const ax::Mat4 projection = director->getMatrix(Stack::PROJECTION);

    rt->begin();
    inside->visit(renderer, ax::Mat4::IDENTITY, 0);
    rt->end();
    // end() restores the director's matrix at once, before any command has run. That the first
    // probe still sees the scaled projection shows that it is set again while the queue runs.
    EXPECT_EQ(director->getMatrix(Stack::PROJECTION), projection);
    after->visit(renderer, ax::Mat4::IDENTITY, 0);
    renderer->render();

    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].target, rt->getRenderTarget());
    EXPECT_EQ(seen[0].viewport.width, 40);
    EXPECT_EQ(seen[0].viewport.height, 20);
    EXPECT_EQ(seen[0].viewport.x, 0);
    // The window projection scaled by window / texture: 5 across and 5 up.
    EXPECT_FLOAT_EQ(seen[0].projection.m[0], projection.m[0] * 5);
    EXPECT_FLOAT_EQ(seen[0].projection.m[5], projection.m[5] * 5);
    EXPECT_EQ(seen[1].target, renderer->getDefaultRenderTarget());
    EXPECT_EQ(seen[1].viewport.x, 1);
    EXPECT_EQ(seen[1].viewport.width, 200);
    EXPECT_EQ(seen[1].projection, projection);
}

TEST_F(RenderTextureTest, ClearsWithoutDepthStencilTextureClearOnlyColour)
{
    struct Case {
        const char* form;
        // A plain function pointer, so the lambdas in the table can't capture and receive the node
        // as their argument.
        void (*begin)(RenderTexture*);
        TargetBufferFlags flags;
        float depth;
    };
    // Without a depth-stencil texture the flags shrink to colour, yet the depth passed in is still
    // stored, as 0.5 and 0.25 show.
    const Case cases[] = {
        {"all flags", [](RenderTexture* rt) { rt->beginWithClear(1, 0, 0, 1, 0.5f, 3, TargetBufferFlags::ALL); },
         TargetBufferFlags::COLOR0, 0.5f},
        {"colour, depth and stencil", [](RenderTexture* rt) { rt->beginWithClear(1, 0, 0, 1, 0.25f, 3); },
         TargetBufferFlags::COLOR0, 0.25f},
        {"colour only", [](RenderTexture* rt) { rt->beginWithClear(1, 0, 0, 1); }, TargetBufferFlags::COLOR0, 0},
    };
    for (const Case& c : cases) {
        RenderTexture* rt = RenderTexture::create(8, 8);
        // Creating the node queues a first clear of its own. It is run and its record dropped
        // here, so that the pass counted below comes from the case.
        renderer->render();
        gpu->clearRecords();
        c.begin(rt);
        rt->end();
        renderer->render();
        EXPECT_EQ(rt->getClearFlags(), c.flags) << c.form;
        EXPECT_FLOAT_EQ(rt->getClearDepth(), c.depth) << c.form;
        ASSERT_EQ(gpu->passes.size(), 1u) << c.form;
        EXPECT_EQ(gpu->passes[0].target, rt->getRenderTarget()) << c.form;
        EXPECT_EQ(gpu->passes[0].descriptor.flags, TargetBufferFlags::COLOR0) << c.form;
    }

    // With a depth-stencil texture present, the requested flags are kept whole.
    RenderTexture* shared = RenderTexture::create(8, 8, true);
    shared->beginWithClear(0, 0, 0, 0, 1, 0, TargetBufferFlags::ALL);
    shared->end();
    EXPECT_EQ(shared->getClearFlags(), TargetBufferFlags::ALL);
    renderer->render();
}

TEST_F(RenderTextureTest, InitialClearStillRunsWhenTheNodeIsGoneBeforeTheRender)
{
    RenderTexture* rt = RenderTexture::create(8, 8);
    ax::backend::RenderTarget* target = rt->getRenderTarget();
    // Keeps the pointer valid for the comparisons after the node has gone.
    target->retain();
    // The pool held the node's last reference, so it is destroyed here while its first clear still
    // waits in the queue.
    drainAutoreleased();
    gpu->clearRecords();
    renderer->render();
    ASSERT_EQ(gpu->passes.size(), 1u);
    EXPECT_EQ(gpu->passes[0].target, target);
    EXPECT_EQ(gpu->passes[0].descriptor.flags, TargetBufferFlags::COLOR0);
    // The clear must also hand the renderer back to the window's target.
    EXPECT_EQ(renderer->getRenderTarget(), renderer->getDefaultRenderTarget());
    target->release();
}

TEST_F(RenderTextureTest, BeginAndEndStillRunWhenTheNodeIsGoneBeforeTheRender)
{
    std::vector<RenderState> seen;
    auto* inside = new StateProbe(seen);
    // The drain below would otherwise free the probe before its queued callback runs.
    inside->retain();
    renderer->setViewport(1, 2, 200, 100);
    RenderTexture* rt = RenderTexture::create(40, 20);
    ax::backend::RenderTarget* target = rt->getRenderTarget();
    target->retain();
    // Runs the new texture's first clear now, leaving just begin, probe and end in the queue for
    // the second render.
    renderer->render();

    rt->begin();
    inside->visit(renderer, ax::Mat4::IDENTITY, 0);
    rt->end();
    // Destroys the node between queueing and rendering; end's command must then restore the
    // viewport without it.
    drainAutoreleased();
    renderer->render();

    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].target, target);
    EXPECT_EQ(seen[0].viewport.width, 40);
    EXPECT_EQ(renderer->getRenderTarget(), renderer->getDefaultRenderTarget());
    EXPECT_EQ(renderer->getViewport().width, 200);
    // After the render nothing holds the node's target but this test.
    EXPECT_EQ(target->getReferenceCount(), 1u);
    target->release();
    inside->release();
}

class RenderTextureGLTest : public ax::test::GLSceneFixture {};

TEST_F(RenderTextureGLTest, WhatIsDrawnIntoTheTextureShowsThroughItsSpriteAndTheWindowDrawsOnAfterwards)
{
    RenderTexture* rt = RenderTexture::create(32, 32);
    ax::Node* scene = ax::Node::create();
    scene->addChild(rt);

    // The first render clears the new texture: its sprite shows nothing over the window's blue.
    renderer->clear(TargetBufferFlags::ALL, Color4F(0, 0, 1, 1), 1, 0, -10000);
    scene->visit(renderer, ax::Mat4::IDENTITY, 0);
    renderer->render();
    EXPECT_EQ(pixelAt(8, 8), (ax::test::Pixel{0, 0, 255, 255}));

    ax::DrawNode* red = ax::DrawNode::create();
    // Fills the left half of the 32 x 32 texture; the right half stays transparent after the clear
    // and lets the window's blue through at (24, 16).
    red->drawSolidRect({0, 0}, {16, 32}, Color4F(1, 0, 0, 1));
    ax::DrawNode* green = ax::DrawNode::create();
    // Covers the right half of the 64 x 64 window, beside the texture's sprite.
    green->drawSolidRect({32, 0}, {64, 64}, Color4F(0, 1, 0, 1));
    renderer->clear(TargetBufferFlags::ALL, Color4F(0, 0, 1, 1), 1, 0, -10000);
    rt->beginWithClear(0, 0, 0, 0);
    red->visit(renderer, ax::Mat4::IDENTITY, 0);
    rt->end();
    scene->visit(renderer, ax::Mat4::IDENTITY, 0);
    green->visit(renderer, ax::Mat4::IDENTITY, 0);
    renderer->render();

    EXPECT_EQ(pixelAt(8, 4), (ax::test::Pixel{255, 0, 0, 255}));
    EXPECT_EQ(pixelAt(8, 28), (ax::test::Pixel{255, 0, 0, 255}));
    EXPECT_EQ(pixelAt(24, 16), (ax::test::Pixel{0, 0, 255, 255}));
    // Drawn after end(): on the window, through the window's whole viewport.
    EXPECT_EQ(pixelAt(48, 48), (ax::test::Pixel{0, 255, 0, 255}));
    // Above the 32 pixel high sprite and left of the green, so the window's clear colour must
    // remain.
    EXPECT_EQ(pixelAt(8, 48), (ax::test::Pixel{0, 0, 255, 255}));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}
