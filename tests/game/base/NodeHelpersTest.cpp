/*
 * Checks the free helper functions for rectangles, vectors, node scale and visibility, tagged
 * children, and ready-made fades and schedules. The geometry cases compare plain values. The timed
 * cases put a node into the running state, start an effect on it and step the director's shared
 * action manager or scheduler by hand. A first step of zero starts the tweens, so the later steps
 * add up to the exact elapsed time.
 */
#include <gtest/gtest.h>

#include <array>

#include "base/actions/ActionManager.h"
#include "base/Director.h"
#include "base/Node.h"
#include "base/scheduling/Scheduler.h"
#include "base/NodeHelpers.h"
#include "support/ActionFrames.h"

namespace {

namespace util = kelvor::ax_util;
using ax::test::ActionFrames;
using ax::test::TrackedNode;

// As an array, the four numbers can be compared and printed by the test macros in one go.
std::array<float, 4> parts(const ax::Rect& r)
{
    return {r.origin.x, r.origin.y, r.size.width, r.size.height};
}

TEST(NodeHelpers, RectangleGeometry)
{
    ax::Rect a(0, 0, 10, 10), far(20, 20, 5, 5);
    // For rectangles that do not meet, both functions return the larger origin (20, 20).
    // intersectRects stops the size at 0, while clampRectToBounds lets it go negative: 10 - 20 =
    // -10.
    EXPECT_EQ(parts(util::intersectRects(a, far)), (std::array<float, 4>{20, 20, 0, 0}));
    EXPECT_EQ(parts(util::clampRectToBounds(a, far)), (std::array<float, 4>{20, 20, -10, -10}));
    EXPECT_EQ(parts(util::intersectRects(a, ax::Rect(5, -5, 10, 10))), (std::array<float, 4>{5, 0, 5, 5}));
    // The amount is the total change per axis, split over both sides: 2 moves x from 10 to 9 and
    // widens 4 to 6, while -2 moves y to 11 and shrinks 4 to 2.
    EXPECT_EQ(parts(util::inflateRect(ax::Rect(10, 10, 4, 4), ax::Size(2, -2))),
              (std::array<float, 4>{9, 11, 6, 2}));

    // The two entries differ in sign. In x it is the shift back into the bounds: a right edge at
    // 12 gives -2, a left edge at -3 gives 3. In y it is the direction of the excess: 2 below
    // gives -2, 3 above gives 3.
    struct Case {
        ax::Rect rect;
        std::array<float, 2> overshoot;
    } cases[] = {
        {ax::Rect(8, -2, 4, 4), {-2, -2}},
        {ax::Rect(-3, 9, 4, 4), {3, 3}},
        {ax::Rect(2, 2, 4, 4), {0, 0}},
    };
    ax::Rect bounds(0, 0, 10, 10);
    for (const auto& c : cases) {
        std::array<float, 2> overshoot{0, 0};
        util::clampRectToBounds(c.rect, bounds, overshoot.data());
        EXPECT_EQ(overshoot, c.overshoot) << c.rect.origin.x << "," << c.rect.origin.y;
    }

    EXPECT_FLOAT_EQ(util::distance(1, 1, 4, 5), 5.0f);
    ax::Vec2 turned = util::rotateVector(ax::Vec2(1, 0), 90);
    EXPECT_NEAR(turned.x, 0.0f, 1e-6f);
    EXPECT_NEAR(turned.y, 1.0f, 1e-6f);
    // The result is mirrored in y as well as turned, so even an angle of 0 changes the sign of the
    // y part.
    ax::Vec2 mirrored = util::rotateVector(ax::Vec2(0, 1), 0);
    EXPECT_NEAR(mirrored.y, -1.0f, 1e-6f);
}

TEST(NodeHelpers, ScaleVisibilityAndTaggedChildren)
{
    ActionFrames harness;
    ax::Node* root = harness.node;
    ax::Node* child = ax::Node::create();
    root->addChild(child);
    root->setScale(2.0f);
    child->setScale(1.5f);
    child->setContentSize(ax::Size(40, 20));
    EXPECT_FLOAT_EQ(util::getCumulativeScale(child), 3.0f);
    EXPECT_FLOAT_EQ(util::getCumulativeScale(nullptr), 1.0f);

    // A content size of 40 x 20 would need the factors 2 and 4 to fill 80 x 80. Keeping the
    // proportions takes the smaller one for both axes; otherwise each axis gets its own.
    util::scaleToSize(child, ax::Size(80, 80), true);
    EXPECT_FLOAT_EQ(child->getScaleX(), 2.0f);
    EXPECT_FLOAT_EQ(child->getScaleY(), 2.0f);
    util::scaleToSize(child, ax::Size(80, 80), false);
    EXPECT_FLOAT_EQ(util::getScaledWidth(child), 80.0f);
    EXPECT_FLOAT_EQ(util::getScaledSize(child).height, 80.0f);

    EXPECT_TRUE(util::isVisibleInHierarchy(child));
    EXPECT_TRUE(util::isVisibleInHierarchy(nullptr));
    root->setOpacity(0);
    EXPECT_FALSE(util::isVisibleInHierarchy(child));
    root->setOpacity(255);
    root->setVisible(false);
    EXPECT_FALSE(util::isVisibleInHierarchy(child));

    // Two of the matching children are neighbours, which would show a removal loop that skips the
    // child after a removed one. The untagged child and the one with tag 8 remain.
    for (int tag : {7, 8, 7, 7})
        root->addChildWithTag(ax::Node::create(), 0, tag);
    util::removeChildrenByTag(root, 7);
    EXPECT_EQ(root->getChildrenCount(), 2u);
    EXPECT_NE(root->getChildByTag(8), nullptr);
}

TEST(NodeHelpers, FadesEndByRemovingTheNode)
{
    ActionFrames harness;
    ax::ActionManager* manager = ax::Director::getInstance()->getActionManager();
    // Actions on a node that is not running stay paused, so the parent has to enter before the
    // fades start.
    harness.node->onEnter();
    bool freedA = false, freedB = false;
    auto* fading = new TrackedNode(freedA);
    auto* sequenced = new TrackedNode(freedB);
    harness.node->addChild(fading);
    harness.node->addChild(sequenced);
    // After these releases the parent holds the lasting reference, so being removed from it
    // destroys the node and sets its flag.
    fading->release();
    sequenced->release();
    util::fadeOutAndRemove(fading, 0.5f);
    util::runFadeSequence(sequenced, 0.25f, 0.5f, 0.25f);
    harness.drainPool();

    manager->update(0.0f);
    manager->update(0.5f);
    EXPECT_TRUE(freedA);
    EXPECT_FALSE(freedB);
    manager->update(0.25f);
    EXPECT_FALSE(freedB) << "fade-in, hold and fade-out take one second";
    manager->update(0.25f);
    EXPECT_TRUE(freedB);
    EXPECT_EQ(harness.node->getChildrenCount(), 0u);
    harness.node->onExit();
}

TEST(NodeHelpers, ColourPulseAndOneShotSchedule)
{
    ActionFrames harness;
    ax::ActionManager* manager = ax::Director::getInstance()->getActionManager();
    harness.node->onEnter();
    // The duration covers both halves of the pulse: it reaches the first colour at 0.5, the second
    // at 1.0 and the first again at 1.5.
    util::runColorPulse(harness.node, {255, 0, 0}, {0, 0, 255}, 1.0f);
    manager->update(0.0f);
    auto color = [&] {
        const ax::Color3B& c = harness.node->getColor();
        return std::array<int, 3>{c.r, c.g, c.b};
    };
    manager->update(0.5f);
    EXPECT_EQ(color(), (std::array<int, 3>{255, 0, 0}));
    manager->update(0.5f);
    EXPECT_EQ(color(), (std::array<int, 3>{0, 0, 255}));
    manager->update(0.5f);
    EXPECT_EQ(color(), (std::array<int, 3>{255, 0, 0})) << "it repeats";
    // The pulse has no end of its own and the manager is shared, so it is taken out before the
    // test goes on.
    manager->removeAllActions();
    harness.node->onExit();

    int calls = 0;
    ax::Scheduler* scheduler = ax::Director::getInstance()->getScheduler();
    util::scheduleOnce([&](float) { ++calls; }, harness.node, 0.3f, "once");
    scheduler->update(0.2f);
    EXPECT_EQ(calls, 0);
    // Five steps of 0.2 make one second, long enough for a repeating 0.3 second timer to fire more
    // than once.
    for (int i = 0; i < 4; ++i)
        scheduler->update(0.2f);
    EXPECT_EQ(calls, 1);
}

}
