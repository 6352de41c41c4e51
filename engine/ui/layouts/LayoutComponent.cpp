/*
 * Turns edges, margins, fractions of the parent and stretching into a node's position and size.
 * refreshLayout reads the parent's size and the owner's geometry, runs layoutAxis once per axis,
 * writes the result back and then goes down to the children, so one call settles a subtree as far
 * as active components reach without a gap. The margin refreshes work the other way and derive
 * margins from where the owner now stands; setPercentContentSize calls them after a resize.
 * Percents are fractions, so 0.5 means half the parent.
 */
#include "ui/layouts/LayoutComponent.h"

#include <algorithm>

#include "base/Node.h"
#include "base/RetainedVector.h"
#include "base/math/Size.h"

namespace ax::ui {

namespace {
// The horizontal and vertical edges share their numbering: none, near (left/bottom), far
// (right/top), centre.
constexpr int32_t kEdgeNone = 0;
constexpr int32_t kEdgeNear = 1;
constexpr int32_t kEdgeFar = 2;
constexpr int32_t kEdgeCenter = 3;
}

LayoutComponent* LayoutComponent::create()
{
    auto* component = new LayoutComponent();
    component->autorelease();
    return component;
}

LayoutComponent::LayoutComponent()
{
    // refreshChildLayoutComponents looks components up by this name, so one without it would be
    // passed over.
    setName(COMPONENT_NAME);
}

void LayoutComponent::refreshChildLayoutComponents(Node* node)
{
    // A refresh moves and resizes children; the snapshot keeps the walk steady if one goes.
    const RetainedVector<Node> children = node->getChildren();
    for (Node* child : children) {
        auto* component = dynamic_cast<LayoutComponent*>(child->getComponent(COMPONENT_NAME));
        if (component && child->getParent())
            component->refreshLayout();
    }
}

void LayoutComponent::refreshHorizontalMargin()
{
    Node* owner = getOwner();
    if (!owner || !owner->getParent())
        return;
    const float parentWidth = owner->getParent()->getContentSize().width;
    const float width = owner->getContentSize().width;
    const float anchor = owner->getAnchorPoint().x;
    const float x = owner->getPosition().x;
    leftMargin = x - anchor * width;
    // The far edge is x plus the part of the width beyond the anchor. With parent 200, width 50,
    // anchor 0.5 and x 60, the left margin is 35 and the right one 115.
    rightMargin = parentWidth - ((1.0f - anchor) * width + x);
}

void LayoutComponent::refreshVerticalMargin()
{
    Node* owner = getOwner();
    if (!owner || !owner->getParent())
        return;
    const float parentHeight = owner->getParent()->getContentSize().height;
    const float height = owner->getContentSize().height;
    const float anchor = owner->getAnchorPoint().y;
    const float y = owner->getPosition().y;
    bottomMargin = y - anchor * height;
    topMargin = parentHeight - ((1.0f - anchor) * height + y);
}

void LayoutComponent::setPercentContentSize(const Vec2& percent)
{
    Node* owner = getOwner();
    const Node* parent = owner ? owner->getParent() : nullptr;
    // Stored even when it is not in use or there is no parent, so that a later refreshLayout can
    // apply it.
    percentWidth = percent.x;
    if (usePercentWidth && parent) {
        owner->setContentSize(Size(percentWidth * parent->getContentSize().width, owner->getContentSize().height));
        // Resizing about the anchor moves the edges, so margins kept from the old width would pull
        // the owner away at the next refreshLayout.
        refreshHorizontalMargin();
    }
    percentHeight = percent.y;
    if (usePercentHeight && parent) {
        owner->setContentSize(Size(owner->getContentSize().width, parent->getContentSize().height * percentHeight));
        refreshVerticalMargin();
    }
}

float LayoutComponent::layoutAxis(int32_t edge, float parentExtent, float anchor, float extent, float& position,
                                  float nearMargin, float farMargin, bool usePositionPercent, float positionPercent,
                                  bool stretch, bool usePercent, float percent) const
{
    if (edge == kEdgeNone) {
        // Without an edge, stretching still holds the near margin but takes its extent from the
        // percent, not from the far margin.
        if (stretch && !percentOnly) {
            extent = percent * parentExtent;
            position = nearMargin + anchor * extent;
            return extent;
        }
        if (usePositionPercent)
            position = positionPercent * parentExtent;
        return usePercent ? percent * parentExtent : extent;
    }
    // With an edge set, percentOnly leaves the axis as it is; position and size percents then
    // count only for edge none.
    if (percentOnly)
        return extent;
    if (edge == kEdgeNear || edge == kEdgeFar) {
        if (usePercent || stretch)
            extent = percent * parentExtent;
        // With parent 200, extent 50, anchor 0.5 and a margin of 10, near gives 35 and far gives
        // 165.
        position = edge == kEdgeNear ? nearMargin + anchor * extent
                                     : parentExtent - (farMargin + (1.0f - anchor) * extent);
        return extent;
    }
    if (edge != kEdgeCenter)
        return extent;
    // Here both margins hold and the percent is ignored: parent 200 with margins 20 and 30 gives
    // extent 150, and anchor 0.5 puts the position at 95.
    if (stretch) {
        // Margins wider than the parent leave no room rather than a negative size.
        extent = std::max(0.0f, parentExtent - nearMargin - farMargin);
        position = nearMargin + anchor * extent;
        return extent;
    }
    if (usePercent)
        extent = percent * parentExtent;
    position = positionPercent * parentExtent;
    return extent;
}

void LayoutComponent::refreshLayout()
{
    Node* owner = getOwner();
    if (!active || !owner || !owner->getParent())
        return;
    const Size parentSize = owner->getParent()->getContentSize();
    const Vec2 anchor = owner->getAnchorPoint();
    Size size = owner->getContentSize();
    Vec2 position = owner->getPosition();
    // The enums are cast to plain numbers so that one routine serves both axes; their values must
    // stay equal to the kEdge constants.
    size.width = layoutAxis(int32_t(horizontalEdge), parentSize.width, anchor.x, size.width, position.x, leftMargin,
                            rightMargin, usePositionPercentX, positionPercentX, stretchWidth, usePercentWidth,
                            percentWidth);
    size.height = layoutAxis(int32_t(verticalEdge), parentSize.height, anchor.y, size.height, position.y,
                             bottomMargin, topMargin, usePositionPercentY, positionPercentY, stretchHeight,
                             usePercentHeight, percentHeight);
    owner->setPosition(position);
    owner->setContentSize(size);
    // Must come after the new size is set, because the children measure themselves against it.
    refreshChildLayoutComponents(owner);
}

}
