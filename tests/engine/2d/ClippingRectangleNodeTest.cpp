/*
 * Checks that a clipping node limits its subtree to a rectangle, scaled with the node and its
 * ancestors, and puts the previous scissor state back afterwards. One group of tests places probe
 * nodes in the tree; each queues a callback that appends the scissor state to a shared list while
 * the renderer runs its commands, so the list follows execution order. The other group renders
 * coloured rectangles with OpenGL and reads pixels back.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "2d/ClippingRectangleNode.h"
#include "2d/DrawNode.h"
#include "renderer/commands/CallbackCommand.h"
#include "NodeRenderFixture.h"
#include "support/GLSceneFixture.h"

namespace {

using ax::ClippingRectangleNode;
using ax::Color4F;
using ax::DrawNode;
using ax::Rect;

// Covers the whole 64 x 64 window.
DrawNode* filledRect(const Color4F& color)
{
    DrawNode* node = DrawNode::create();
    node->drawSolidRect({0, 0}, {64, 64}, color);
    return node;
}

// A copy by value, since the renderer's own rectangle changes as later commands run. The rectangle
// holds x, y, width and height in that order.
struct Scissor {
    bool enabled;
    std::array<int32_t, 4> rect;
    bool operator==(const Scissor&) const = default;
};

// Records the renderer's scissor state at the moment its command runs.
class ScissorProbe : public ax::Node {
public:
    // Puts itself in the autorelease pool, so a new probe can go straight into addChild. The
    // vector is held by reference and must outlive the rendering.
    explicit ScissorProbe(std::vector<Scissor>& seen) : seen(seen) { autorelease(); }

    void draw(ax::Renderer* renderer, const ax::Mat4&, uint32_t) override
    {
        ax::CallbackCommand* command = renderer->nextCallbackCommand();
        // The state has to be read when the command executes. Read directly in draw, it would be
        // the state at queueing time, before the clip commands have run.
        command->func = [this, renderer] {
            const ax::ScissorRect& r = renderer->getScissorRect();
            seen.push_back({renderer->getScissorTest(), {r.x, r.y, r.width, r.height}});
        };
        renderer->addCommand(command);
    }

private:
    std::vector<Scissor>& seen;
};

class ClippingRectangleNodeTest : public ax::test::NodeRenderFixture {
protected:
    ScissorProbe* probe() { return new ScissorProbe(seen); }

    // Filled by all probes of a test and not emptied between renders, so each test renders once.
    std::vector<Scissor> seen;
};

TEST_F(ClippingRectangleNodeTest, ScissorSizeTakesTheScaleOfTheNodeAndEveryAncestor)
{
    ax::Node* parent = ax::Node::create();
    parent->setScale(0.5f);
    ClippingRectangleNode* clip = ClippingRectangleNode::create();
    clip->setScale(2);
    clip->setPositionXY(10, 20);
    clip->setClippingRegion(Rect(0, 0, 100, 50));
    clip->addChild(probe());
    parent->addChild(clip);

    renderNode(parent);
    const auto& scissors = seen;
    ASSERT_EQ(scissors.size(), 1u);
    EXPECT_TRUE(scissors[0].enabled);
    // The position (10, 20) is halved by the parent to (5, 10). The size takes both scales: 100 x
    // 2 x 0.5 = 100 and 50 x 2 x 0.5 = 50.
    EXPECT_EQ(scissors[0].rect, (std::array<int32_t, 4>{5, 10, 100, 50}));
    EXPECT_FALSE(renderer->getScissorTest());
}

TEST_F(ClippingRectangleNodeTest, ANodeNeverGivenARegionClipsToNothing)
{
    ClippingRectangleNode* clip = ClippingRectangleNode::create();
    clip->addChild(probe());
    renderNode(clip);
    const auto& scissors = seen;
    ASSERT_EQ(scissors.size(), 1u);
    // An unset region means an enabled scissor of zero size, which hides everything, rather than
    // no clipping at all.
    EXPECT_TRUE(scissors[0].enabled);
    EXPECT_EQ(scissors[0].rect, (std::array<int32_t, 4>{0, 0, 0, 0}));
}

TEST_F(ClippingRectangleNodeTest, NestedClippingHandsTheOuterRectangleBackAndSwitchesOffAfterTheOuter)
{
    ax::Node* root = ax::Node::create();
    ClippingRectangleNode* outer = ClippingRectangleNode::create();
    outer->setClippingRegion(Rect(10, 10, 80, 60));
    ClippingRectangleNode* inner = ClippingRectangleNode::create();
    inner->setClippingRegion(Rect(20, 20, 5, 5));
    inner->addChild(probe());
    // The z orders fix the order of the records: outer's probe at -1, inner's probe, outer's probe
    // at 1, then root's probe. The first record also shows that children with a negative order are
    // clipped.
    outer->addChildWithZOrder(probe(), -1);
    outer->addChildWithZOrder(inner, 0);
    outer->addChildWithZOrder(probe(), 1);
    root->addChildWithZOrder(outer, 0);
    root->addChildWithZOrder(probe(), 1);

    renderNode(root);
    const auto& scissors = seen;
    ASSERT_EQ(scissors.size(), 4u);
    const std::array<int32_t, 4> outerRect{10, 10, 80, 60};
    EXPECT_TRUE(scissors[0].enabled);
    EXPECT_EQ(scissors[0].rect, outerRect);
    EXPECT_TRUE(scissors[1].enabled);
    EXPECT_EQ(scissors[1].rect, (std::array<int32_t, 4>{20, 20, 5, 5}));
    EXPECT_TRUE(scissors[2].enabled);
    EXPECT_EQ(scissors[2].rect, outerRect);
    EXPECT_FALSE(scissors[3].enabled);
}

class ClippingRectangleNodeGLTest : public ax::test::GLSceneFixture {};

TEST_F(ClippingRectangleNodeGLTest, ClippedSubtreeShowsOnlyInsideTheRegion)
{
    ClippingRectangleNode* clip = ClippingRectangleNode::create();
    clip->setClippingRegion(Rect(16, 16, 32, 32));
    clip->addChild(filledRect(Color4F::RED));
    renderFrame(clip);
    EXPECT_EQ(pixelAt(32, 32), (ax::test::Pixel{255, 0, 0, 255}));
    // One pixel inside the region, which spans 16 to 48 on both axes. The red rectangle fills the
    // window, so the black pixels below are the work of the clip alone.
    EXPECT_EQ(pixelAt(17, 47), (ax::test::Pixel{255, 0, 0, 255}));
    EXPECT_EQ(pixelAt(8, 8), (ax::test::Pixel{0, 0, 0, 255}));
    EXPECT_EQ(pixelAt(50, 32), (ax::test::Pixel{0, 0, 0, 255}));
}

TEST_F(ClippingRectangleNodeGLTest, AfterANestedClipTheOuterRegionAppliesAgainOnScreen)
{
    ClippingRectangleNode* outer = ClippingRectangleNode::create();
    outer->setClippingRegion(Rect(32, 0, 32, 64));
    ClippingRectangleNode* inner = ClippingRectangleNode::create();
    inner->setClippingRegion(Rect(0, 0, 16, 16));
    inner->addChild(filledRect(Color4F::GREEN));
    outer->addChildWithZOrder(inner, 0);
    outer->addChildWithZOrder(filledRect(Color4F::RED), 1);
    renderFrame(outer);
    // The inner region replaces the outer one for its own subtree.
    EXPECT_EQ(pixelAt(8, 8), (ax::test::Pixel{0, 255, 0, 255}));
    // If the inner region stayed in force this pixel would be black, and if clipping were switched
    // off the two below would be red.
    EXPECT_EQ(pixelAt(48, 32), (ax::test::Pixel{255, 0, 0, 255}));
    EXPECT_EQ(pixelAt(8, 32), (ax::test::Pixel{0, 0, 0, 255}));
    EXPECT_EQ(pixelAt(24, 8), (ax::test::Pixel{0, 0, 0, 255}));
}

}
