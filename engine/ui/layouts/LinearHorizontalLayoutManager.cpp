/*
 * Walks the children in order with a running left edge, which each placed child moves on for the
 * next; children without a linear parameter take no room.
 */
#include "ui/layouts/LinearHorizontalLayoutManager.h"

#include "ui/layouts/LayoutProtocol.h"
#include "ui/layouts/LinearLayoutParameter.h"
#include "ui/layouts/LinearLayoutPlacement.h"
#include "ui/Widget.h"

namespace ax::ui {

LinearHorizontalLayoutManager* LinearHorizontalLayoutManager::create()
{
    auto* manager = new LinearHorizontalLayoutManager();
    manager->autorelease();
    return manager;
}

void LinearHorizontalLayoutManager::layoutChildren(LayoutProtocol* layout)
{
    lineUpFrom(layout, 0.0f);
}

void LinearHorizontalLayoutManager::lineUpFrom(LayoutProtocol* layout, float left)
{
    const Size area = layout->getLayoutContentSize();
    // Moving a child can run code that changes the child list.
    const RetainedVector<Node> children = layout->getLayoutChildren();
    for (Node* child : children) {
        LinearLayoutPlacement p;
        if (!LinearLayoutPlacement::of(child, p))
            continue;
        // Top alignment is the default and also serves NONE and the gravities that only mean
        // something in a vertical layout.
        float y = area.height - (1.0f - p.anchor.y) * p.size.height;
        switch (p.parameter->getGravity()) {
        case LinearLayoutParameter::Gravity::BOTTOM: y = p.anchor.y * p.size.height; break;
        case LinearLayoutParameter::Gravity::CENTER_VERTICAL:
            // Height 100 and a child 20 high with anchor 0 give 40, so the child spans 40 to 60.
            y = area.height * 0.5f - (0.5f - p.anchor.y) * p.size.height;
            break;
        default: break;
        }
        // Through the widget's setter, so it keeps its position percent.
        p.widget->setPosition(Vec2(p.anchor.x * p.size.width + left + p.margin.left, y - p.margin.top));
        // Read back from the widget after the move, so the next child starts from where this one
        // really ends.
        left = p.widget->getRightEdge() + p.margin.right;
    }
}

}
