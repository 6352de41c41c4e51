/*
 * Draws nested clipping layouts on a GL device and reads single pixels back to see what the
 * stencil let through. Each test builds a tree with clip and fill, hands its root to draw and
 * compares pixelAt with the plain colours below. The tests also look at what a frame leaves
 * behind: the stencil test must be off and the current layer back at -1, or the next thing drawn
 * would be clipped too.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "../renderer/backend/GLDeviceFixture.h"
#include "2d/DrawNode.h"
#include "base/AutoreleasePool.h"
#include "base/Director.h"
#include "base/PoolManager.h"
#include "platform/FileUtils.h"
#include "renderer/ProgramManager.h"
#include "renderer/ProgramStateRegistry.h"
#include "renderer/Renderer.h"
#include "renderer/backend/GL.h"
#include "support/LogCapture.h"
#include "ui/layouts/Layout.h"
#include "ui/StencilStateManager.h"

namespace {

using ax::Color4F;
using ax::Size;
using ax::Vec2;
using ax::ui::Layout;
using Pixel = std::array<uint8_t, 4>;

constexpr Pixel kBlack{0, 0, 0, 255};
constexpr Pixel kRed{255, 0, 0, 255};
constexpr Pixel kGreen{0, 255, 0, 255};

// Frames of a 64x64 window in which one point is one pixel, drawn through the director's renderer.
class StencilClipGL : public ax::test::GLDeviceFixture {
protected:
    void SetUp() override
    {
        GLDeviceFixture::SetUp();
        ax::FileUtils::getInstance()->addSearchPath(KELVOR_CONTENT_DIR "shaders");
        director = ax::Director::getInstance();
        renderer = director->getRenderer();
        renderer->init();
        renderer->setViewport(0, 0, 64, 64);
        // As in a frame of the game: nothing outside a clipping layout tests the stencil.
        renderer->setStencilTest(false);
        ax::Mat4 projection;
        ax::Mat4::createOrthographicOffCenter(0.0f, 64.0f, 0.0f, 64.0f, -1.0f, 1.0f, &projection);
        director->loadMatrix(ax::Director::MatrixStackType::PROJECTION, projection);
    }
    void TearDown() override
    {
        // The autoreleased nodes go first, while the director and the program caches still exist;
        // the GL device goes last because the others may hold its resources.
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        ax::Director::destroyInstance();
        ax::ProgramManager::destroyInstance();
        ax::ProgramStateRegistry::destroyInstance();
        GLDeviceFixture::TearDown();
    }

    static Layout* clip(Vec2 position, Size size)
    {
        Layout* layout = Layout::create();
        layout->setClippingEnabled(true);
        layout->setPosition(position);
        layout->setContentSize(size);
        return layout;
    }

    static ax::DrawNode* fill(ax::Node* parent, Vec2 from, Vec2 to, Color4F color)
    {
        ax::DrawNode* node = ax::DrawNode::create();
        node->drawSolidRect(from, to, color);
        parent->addChild(node);
        return node;
    }

    // Pixels can be read once this returns: visit walks the tree to queue its commands and render
    // carries them out.
    void draw(ax::Node* root)
    {
        renderer->clear(ax::backend::TargetBufferFlags::ALL, Color4F(0, 0, 0, 1), 1, 0, -1);
        root->visit(renderer, ax::Mat4::IDENTITY, 0);
        renderer->render();
    }

    // GL counts rows from the bottom, as the projection does, so x and y are also the point in the
    // scene.
    static Pixel pixelAt(int x, int y)
    {
        Pixel pixel{};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
        return pixel;
    }

    ax::test::LogCapture capture;
    ax::Director* director = nullptr;
    ax::Renderer* renderer = nullptr;
};

TEST_F(StencilClipGL, NestedLayoutsDrawOnlyTheirIntersectionAndLeaveTheStencilTestOff)
{
    Layout* outer = clip(Vec2(8.0f, 8.0f), Size(32.0f, 32.0f));
    // The position is relative to the outer layout: 8 + 16 = 24, so the inner one spans 24 to 56
    // in the window. The outer one spans 8 to 40, which leaves 24 to 40 for both.
    Layout* inner = clip(Vec2(16.0f, 16.0f), Size(32.0f, 32.0f));
    outer->addChild(inner);
    // Far larger than either layout, so every edge of the red area comes from clipping.
    fill(inner, Vec2(-100.0f, -100.0f), Vec2(100.0f, 100.0f), Color4F(1, 0, 0, 1));
    // Drawn after the inner layout, inside the outer one: only the outer bit counts again.
    fill(outer, Vec2(-8.0f, -8.0f), Vec2(4.0f, 4.0f), Color4F(0, 1, 0, 1));
    draw(outer);

    EXPECT_EQ(pixelAt(30, 30), kRed);
    EXPECT_EQ(pixelAt(38, 38), kRed);
    // Inside the outer layout but before the inner one starts at 24, and past the green, which
    // ends at 8 + 4 = 12.
    EXPECT_EQ(pixelAt(20, 20), kBlack);
    EXPECT_EQ(pixelAt(44, 44), kBlack);
    // Inside the inner layout on both axes, yet above the outer one's top edge at 40.
    EXPECT_EQ(pixelAt(30, 44), kBlack);
    EXPECT_EQ(pixelAt(10, 10), kGreen);
    EXPECT_EQ(pixelAt(4, 4), kBlack);
    EXPECT_FALSE(renderer->getStencilTest());
    EXPECT_EQ(ax::StencilStateManager::getCurrentLayer(), -1);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(StencilClipGL, LayoutsNestedPastTheEightStencilBitsDrawUnclippedAndAreReportedOnce)
{
    Layout* outer = clip(Vec2(), Size(40.0f, 40.0f));
    Layout* parent = outer;
    // With the outer layout these seven make eight layers, one for each stencil bit.
    for (int depth = 1; depth < 8; ++depth) {
        Layout* next = clip(Vec2(), Size(40.0f, 40.0f));
        parent->addChild(next);
        parent = next;
    }
    Layout* ninth = clip(Vec2(), Size(4.0f, 4.0f));
    parent->addChild(ninth);
    fill(ninth, Vec2(0.0f, 0.0f), Vec2(60.0f, 60.0f), Color4F(1, 0, 0, 1));
    draw(outer);
    // The second frame overflows again, so a report made per frame would be counted twice below.
    draw(outer);

    EXPECT_EQ(pixelAt(2, 2), kRed);
    // Unclipped by its own rectangle, still clipped by the eight around it.
    EXPECT_EQ(pixelAt(20, 20), kRed);
    // The fill reaches 60, so black here shows that the edge at 40 still holds.
    EXPECT_EQ(pixelAt(50, 50), kBlack);
    EXPECT_FALSE(renderer->getStencilTest());
    EXPECT_EQ(ax::StencilStateManager::getCurrentLayer(), -1);
    int reports = 0;
    for (const std::string& line : capture.texts())
        reports += line.find("nested clipping layers") != std::string::npos;
    EXPECT_EQ(reports, 1);
}

}
