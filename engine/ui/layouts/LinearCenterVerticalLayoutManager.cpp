/*
 * Measures the stack of placeable children with their top and bottom margins, then lets
 * LinearVerticalLayoutManager stack it from a centred top.
 */
#include "ui/layouts/LinearCenterVerticalLayoutManager.h"

#include "ui/layouts/LayoutProtocol.h"
#include "ui/layouts/LinearLayoutPlacement.h"
#include "ui/layouts/LinearVerticalLayoutManager.h"

namespace ax::ui {

LinearCenterVerticalLayoutManager* LinearCenterVerticalLayoutManager::create()
{
    auto* manager = new LinearCenterVerticalLayoutManager();
    manager->autorelease();
    return manager;
}

void LinearCenterVerticalLayoutManager::layoutChildren(LayoutProtocol* layout)
{
    float stack = 0.0f;
    for (Node* child : layout->getLayoutChildren()) {
        LinearLayoutPlacement p;
        if (LinearLayoutPlacement::of(child, p))
            stack += p.margin.top + p.size.height + p.margin.bottom;
    }
    const float height = layout->getLayoutContentSize().height;
    // A stack of 200 in a layout of 300 starts at 250 and ends at 50; a stack of 400 starts at
    // 350, above the layout.
    LinearVerticalLayoutManager::stackDownFrom(layout, height - (height - stack) * 0.5f);
}

}
