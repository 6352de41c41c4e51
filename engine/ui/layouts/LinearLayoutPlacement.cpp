/*
 * Filters and measures a child for the linear managers; a child that is no widget, or has no
 * linear parameter, gives false and leaves the placement untouched.
 */
#include "ui/layouts/LinearLayoutPlacement.h"

#include "ui/layouts/LinearLayoutParameter.h"
#include "ui/Widget.h"

namespace ax::ui {

bool LinearLayoutPlacement::of(Node* child, LinearLayoutPlacement& placement)
{
    auto* widget = dynamic_cast<Widget*>(child);
    if (!widget)
        return false;
    auto* parameter = dynamic_cast<LinearLayoutParameter*>(widget->getLayoutParameter());
    if (!parameter)
        return false;
    placement.widget = widget;
    placement.parameter = parameter;
    placement.anchor = widget->getAnchorPoint();
    placement.size = widget->getBoundingBox().size;
    placement.margin = parameter->getMargin();
    return true;
}

}
