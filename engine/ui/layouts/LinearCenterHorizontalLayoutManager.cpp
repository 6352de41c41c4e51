/*
 * Measures the row of placeable children with their side margins, then lets
 * LinearHorizontalLayoutManager line it up from a centred start.
 */
#include "ui/layouts/LinearCenterHorizontalLayoutManager.h"

#include "ui/layouts/LayoutProtocol.h"
#include "ui/layouts/LinearHorizontalLayoutManager.h"
#include "ui/layouts/LinearLayoutPlacement.h"

namespace ax::ui {

LinearCenterHorizontalLayoutManager* LinearCenterHorizontalLayoutManager::create()
{
    auto* manager = new LinearCenterHorizontalLayoutManager();
    manager->autorelease();
    return manager;
}

void LinearCenterHorizontalLayoutManager::layoutChildren(LayoutProtocol* layout)
{
    float row = 0.0f;
    for (Node* child : layout->getLayoutChildren()) {
        LinearLayoutPlacement p;
        if (LinearLayoutPlacement::of(child, p))
            row += p.size.width + p.margin.left + p.margin.right;
    }
    // A row of 200 in a layout of 300 starts at 50; a row of 400 starts at -50 and overhangs both
    // sides.
    LinearHorizontalLayoutManager::lineUpFrom(layout, (layout->getLayoutContentSize().width - row) * 0.5f);
}

}
