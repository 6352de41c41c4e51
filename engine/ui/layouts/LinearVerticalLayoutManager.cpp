/*
 * Walks the children in order with a running top edge that sinks below each placed child; children
 * without a linear parameter take no room.
 */
#include "ui/layouts/LinearVerticalLayoutManager.h"

#include "ui/layouts/LayoutProtocol.h"
#include "ui/layouts/LinearLayoutParameter.h"
#include "ui/layouts/LinearLayoutPlacement.h"
#include "ui/Widget.h"

namespace ax::ui {

LinearVerticalLayoutManager* LinearVerticalLayoutManager::create()
{
    auto* manager = new LinearVerticalLayoutManager();
    manager->autorelease();
    return manager;
}

void LinearVerticalLayoutManager::layoutChildren(LayoutProtocol* layout)
{
    stackDownFrom(layout, layout->getLayoutContentSize().height);
}

void LinearVerticalLayoutManager::stackDownFrom(LayoutProtocol* layout, float top)
{
    const Size area = layout->getLayoutContentSize();
    // Moving a child can run code that changes the child list.
    const RetainedVector<Node> children = layout->getLayoutChildren();
    for (Node* child : children) {
        LinearLayoutPlacement p;
        if (!LinearLayoutPlacement::of(child, p))
            continue;
        // Left alignment is the default and also serves NONE and the gravities that only mean
        // something in a horizontal layout.
        float x = p.anchor.x * p.size.width;
        switch (p.parameter->getGravity()) {
        case LinearLayoutParameter::Gravity::RIGHT: x = area.width - (1.0f - p.anchor.x) * p.size.width; break;
        case LinearLayoutParameter::Gravity::CENTER_HORIZONTAL:
            x = area.width * 0.5f - (0.5f - p.anchor.x) * p.size.width;
            break;
        default: break;
        }
        const float y = top - (1.0f - p.anchor.y) * p.size.height;
        p.widget->setPositionXY(x + p.margin.left, y - p.margin.top);
        // From top 300, a child 50 high with anchor 0.5, top margin 10 and bottom margin 5 lands
        // at 265, and the next top is 235.
        top = p.widget->getPositionY() - p.anchor.y * p.size.height - p.margin.bottom;
    }
}

}
