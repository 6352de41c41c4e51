/*
 * Checks how a layout component turns edges, margins, percents and stretching into the position
 * and size of its owner. The fixture builds a parent, an owner and a component; tests set rules on
 * the component, refresh the layout and read the owner back. Margins run from the parent's edges
 * to the owner's edges, while the position is that of the anchor, so expected positions include
 * half the owner's size. Setting a percent size can act at once and rewrite the margins, which
 * makes the order of the setters matter.
 */
#include <gtest/gtest.h>

#include <functional>

#include "base/Node.h"
#include "support/SceneGraphFixture.h"
#include "ui/layouts/LayoutComponent.h"

namespace {

using ax::Node;
using ax::Size;
using ax::Vec2;
using ax::ui::LayoutComponent;
using HEdge = LayoutComponent::HorizontalEdge;
using VEdge = LayoutComponent::VerticalEdge;

// A 20x10 owner anchored at its centre at (50, 50) inside a 200x100 parent.
class LayoutComponentTest : public ax::test::SceneGraphFixture {
protected:
    void SetUp() override
    {
        SceneGraphFixture::SetUp();
        parent = Node::create();
        parent->setContentSize(Size(200, 100));
        owner = Node::create();
        owner->setAnchorPoint(Vec2(0.5f, 0.5f));
        owner->setContentSize(Size(20, 10));
        owner->setPosition(Vec2(50, 50));
        parent->addChild(owner);
        component = LayoutComponent::create();
        owner->addComponent(component);
    }

    Node* parent = nullptr;
    Node* owner = nullptr;
    LayoutComponent* component = nullptr;
};

// A left margin of 10 puts the centre of the 20-wide owner at 10 + 10 = 20. Rules on one axis
// leave the other as it was, so y stays 50 in the horizontal cases.
TEST_F(LayoutComponentTest, EdgesMarginsPercentsAndStretchingPlaceTheOwner)
{
    struct Case {
        const char* name;
        std::function<void(LayoutComponent&)> setUp;
        Vec2 position;
        Size size;
    };
    const Case cases[] = {
        {"nothing set", [](LayoutComponent&) {}, {50, 50}, {20, 10}},
        {"left margin", [](LayoutComponent& c) { c.setHorizontalEdge(HEdge::LEFT); c.setLeftMargin(10); }, {20, 50}, {20, 10}},
        {"right margin with percent width",
         [](LayoutComponent& c) {
             // The width is 0.25 * 200 = 50 and the centre lies at 200 - 10 - 25 = 165. The margin
             // is set last because applying a percent size can refresh the margins.
             c.setHorizontalEdge(HEdge::RIGHT);
             c.setPercentWidthEnabled(true);
             c.setPercentContentSize(Vec2(0.25f, 0));
             c.setRightMargin(10);
         },
         {165, 50}, {50, 10}},
        {"centre stretch between margins",
         [](LayoutComponent& c) {
             // The width is what the margins leave, 200 - 30 - 70 = 100, and the centre is at 30 +
             // 50 = 80.
             c.setHorizontalEdge(HEdge::CENTER);
             c.setStretchWidthEnabled(true);
             c.setLeftMargin(30);
             c.setRightMargin(70);
         },
         {80, 50}, {100, 10}},
        {"centre stretch with margins wider than the parent",
         [](LayoutComponent& c) {
             // The margins add up to 220 in a parent of 200. The width stops at 0 instead of going
             // negative, and the owner sits at its left margin.
             c.setHorizontalEdge(HEdge::CENTER);
             c.setStretchWidthEnabled(true);
             c.setLeftMargin(120);
             c.setRightMargin(100);
         },
         {120, 50}, {0, 10}},
        {"centre at a position percent",
         [](LayoutComponent& c) { c.setHorizontalEdge(HEdge::CENTER); c.setPositionPercentX(0.5f); }, {100, 50}, {20, 10}},
        {"no edge, stretched from the left margin",
         [](LayoutComponent& c) {
             // Without an edge the stretched width comes from the percent, 0.5 * 200 = 100, and
             // starts at the left margin: 4 + 50 = 54. The right margin plays no part.
             c.setStretchWidthEnabled(true);
             c.setLeftMargin(4);
             c.setPercentContentSize(Vec2(0.5f, 0));
         },
         {54, 50}, {100, 10}},
        {"no edge, position and size percents",
         [](LayoutComponent& c) {
             // Position percents place the anchor and not an edge: x is 0.25 * 200 = 50 and y is
             // 0.1 * 100 = 10, whatever the new size.
             c.setPositionPercentXEnabled(true);
             c.setPositionPercentX(0.25f);
             c.setPositionPercentYEnabled(true);
             c.setPositionPercentY(0.1f);
             c.setUsingPercentContentSize(true);
             c.setPercentContentSize(Vec2(0.1f, 0.5f));
         },
         {50, 10}, {20, 50}},
        {"bottom and top margins",
         [](LayoutComponent& c) {
             // The top margin is counted down from the parent's height: 100 - 5 - 5 = 90.
             c.setHorizontalEdge(HEdge::NONE);
             c.setVerticalEdge(VEdge::TOP);
             c.setTopMargin(5);
         },
         {50, 90}, {20, 10}},
        {"centre stretch vertically",
         [](LayoutComponent& c) {
             // The height is 100 - 10 - 20 = 70 and the centre is at 10 + 35 = 45.
             c.setVerticalEdge(VEdge::CENTER);
             c.setStretchHeightEnabled(true);
             c.setBottomMargin(10);
             c.setTopMargin(20);
         },
         {50, 45}, {20, 70}},
        {"percent only leaves edge rules out",
         [](LayoutComponent& c) {
             // The left edge would give x 20, but it is ignored and x stays 50, while the position
             // percent still moves y to 0.2 * 100 = 20.
             c.setPercentOnlyEnabled(true);
             c.setHorizontalEdge(HEdge::LEFT);
             c.setLeftMargin(10);
             c.setVerticalEdge(VEdge::NONE);
             c.setPositionPercentYEnabled(true);
             c.setPositionPercentY(0.2f);
         },
         {50, 20}, {20, 10}},
        {"inactive", [](LayoutComponent& c) { c.setActiveEnabled(false); c.setHorizontalEdge(HEdge::LEFT); }, {50, 50}, {20, 10}},
    };
    for (const Case& c : cases) {
        // A new component per case keeps flags and margins of one case out of the next.
        auto* fresh = LayoutComponent::create();
        owner->removeComponent(component);
        owner->setContentSize(Size(20, 10));
        owner->setPosition(Vec2(50, 50));
        owner->addComponent(fresh);
        component = fresh;
        c.setUp(*fresh);
        // The setters may already have moved or resized the owner. Putting it back makes the
        // result depend on refreshLayout() alone.
        owner->setContentSize(Size(20, 10));
        owner->setPosition(Vec2(50, 50));
        fresh->refreshLayout();
        EXPECT_EQ(owner->getPosition(), c.position) << c.name;
        EXPECT_EQ(owner->getContentSize(), c.size) << c.name;
    }
}

// No refresh is called here: the setter resizes the owner and updates the margins by itself.
// Vertically the owner is 20 high around y 50, so it spans 40 to 60 and leaves 40 on both sides.
TEST_F(LayoutComponentTest, PercentSizeResizesAtOnceAndRefreshesTheMargins)
{
    component->setUsingPercentContentSize(true);
    component->setPercentContentSize(Vec2(0.5f, 0.2f));
    EXPECT_EQ(owner->getContentSize(), Size(100, 20));
    // x 50 with anchor 0.5 and width 100: left edge at 0, right edge at 100.
    EXPECT_EQ(component->getLeftMargin(), 0.0f);
    EXPECT_EQ(component->getRightMargin(), 100.0f);
    EXPECT_EQ(component->getBottomMargin(), 40.0f);
    EXPECT_EQ(component->getTopMargin(), 40.0f);
}

TEST_F(LayoutComponentTest, WithoutAParentNothingMovesAndPercentsAreOnlyStored)
{
    Node* loose = Node::create();
    loose->setContentSize(Size(20, 10));
    auto* alone = LayoutComponent::create();
    loose->addComponent(alone);
    alone->setUsingPercentContentSize(true);
    alone->setHorizontalEdge(HEdge::LEFT);
    alone->setLeftMargin(30);
    alone->setPercentContentSize(Vec2(0.5f, 0.5f));
    alone->refreshLayout();
    // With no parent to measure against, the margin must stay at the 30 set above and not be
    // overwritten.
    alone->refreshHorizontalMargin();
    EXPECT_EQ(loose->getContentSize(), Size(20, 10));
    EXPECT_EQ(loose->getPosition(), Vec2(0, 0));
    EXPECT_EQ(alone->getLeftMargin(), 30.0f);
    EXPECT_EQ(alone->getPercentContentSize(), Vec2(0.5f, 0.5f));
}

TEST_F(LayoutComponentTest, NestedComponentsFollowTheirResizedParent)
{
    Node* inner = Node::create();
    owner->addChild(inner);
    auto* innerComponent = LayoutComponent::create();
    inner->addComponent(innerComponent);
    innerComponent->setHorizontalEdge(HEdge::RIGHT);
    innerComponent->setUsingPercentContentSize(true);
    // Applied while the owner is still 20 wide: the inner node becomes 10 wide at x 0, which
    // leaves the right margin of 10 used later.
    innerComponent->setPercentContentSize(Vec2(0.5f, 1.0f));

    component->setHorizontalEdge(HEdge::CENTER);
    component->setStretchWidthEnabled(true);
    component->setLeftMargin(20);
    component->setRightMargin(20);
    // Only the outer component is refreshed. It widens the owner to 200 - 20 - 20 = 160, and the
    // inner node must follow: half of that is 80, and its x is 160 - 10 - 80 = 70.
    component->refreshLayout();
    ASSERT_EQ(owner->getContentSize(), Size(160, 10));
    EXPECT_EQ(inner->getContentSize(), Size(80, 10));
    // The right margin of 10 was taken from the inner node's place in the old 20-wide owner.
    EXPECT_EQ(inner->getPosition().x, 70.0f);
}

}
