/*
 * Places widgets against the edges of their layout or against named siblings. layoutChildren
 * collects the widgets with a relative parameter, then goes over them repeatedly, because a widget
 * can be placed only once its target has been. For each one, placeAgainstTarget leaves the bare
 * position in finalPosition, applyAlignMargins shifts it and the widget receives it. The placed
 * flag lives in the parameter and outlasts the pass, so collecting must come first to reset it.
 */
#include "ui/layouts/RelativeLayoutManager.h"

#include "ui/layouts/LayoutProtocol.h"
#include "ui/layouts/RelativeLayoutParameter.h"
#include "ui/Widget.h"

namespace ax::ui {

namespace {
using Align = RelativeLayoutParameter::Align;

// Null when the widget has no parameter or one of another kind; callers rely on this to skip it.
RelativeLayoutParameter* relativeParameterOf(const Widget* widget)
{
    return dynamic_cast<RelativeLayoutParameter*>(widget->getLayoutParameter());
}

// Where a widget of size s with anchor a sits for the parent alignments (0 to 9) in an area.
Vec2 parentPlacement(Align align, const Size& area, const Vec2& a, const Size& s)
{
    // These are positions of the anchor, not of the widget's edges. In an area 200 wide, a widget
    // 40 wide with anchor 0.5 gets left 20, centerX 100 and right 180.
    const float left = a.x * s.width;
    const float centerX = area.width * 0.5f - (0.5f - a.x) * s.width;
    const float right = area.width - (1.0f - a.x) * s.width;
    const float top = area.height - (1.0f - a.y) * s.height;
    const float centerY = area.height * 0.5f - (0.5f - a.y) * s.height;
    const float bottom = a.y * s.height;
    switch (align) {
    case Align::PARENT_TOP_CENTER_HORIZONTAL: return {centerX, top};
    case Align::PARENT_TOP_RIGHT: return {right, top};
    case Align::PARENT_LEFT_CENTER_VERTICAL: return {left, centerY};
    case Align::CENTER_IN_PARENT: return {centerX, centerY};
    case Align::PARENT_RIGHT_CENTER_VERTICAL: return {right, centerY};
    case Align::PARENT_LEFT_BOTTOM: return {left, bottom};
    case Align::PARENT_BOTTOM_CENTER_HORIZONTAL: return {centerX, bottom};
    case Align::PARENT_RIGHT_BOTTOM: return {right, bottom};
    // Serves PARENT_TOP_LEFT and also NONE, which placeAgainstTarget sends here too.
    default: return {left, top};
    }
}

// Where a widget sits for the sibling alignments (10 to 21) against the target widget.
Vec2 siblingPlacement(Align align, const Widget* target, const Vec2& a, const Size& s)
{
    const Size ts = target->getBoundingBox().size;
    const float tLeft = target->getLeftEdge();
    const float tRight = target->getRightEdge();
    const float tTop = target->getTopEdge();
    const float tBottom = target->getBottomEdge();
    const float alignLeft = tLeft + a.x * s.width;
    // Lines up the middles: a target from 100 to 160 and a widget 20 wide with anchor 0 give 120,
    // so the widget spans 120 to 140 around 130.
    const float alignCenterX = tLeft + ts.width * 0.5f + a.x * s.width - s.width * 0.5f;
    const float alignRight = tRight - (1.0f - a.x) * s.width;
    // From here to below, the widget's facing edge touches the target's edge; any gap comes later
    // from applyAlignMargins.
    const float leftOf = tLeft - (1.0f - a.x) * s.width;
    const float rightOf = tRight + a.x * s.width;
    const float above = tTop + a.y * s.height;
    const float below = tBottom - (1.0f - a.y) * s.height;
    const float alignTop = tTop - (1.0f - a.y) * s.height;
    const float alignCenterY = tBottom + ts.height * 0.5f + a.y * s.height - s.height * 0.5f;
    const float alignBottom = tBottom + a.y * s.height;
    switch (align) {
    case Align::LOCATION_ABOVE_LEFTALIGN: return {alignLeft, above};
    case Align::LOCATION_ABOVE_CENTER: return {alignCenterX, above};
    case Align::LOCATION_ABOVE_RIGHTALIGN: return {alignRight, above};
    case Align::LOCATION_LEFT_OF_TOPALIGN: return {leftOf, alignTop};
    case Align::LOCATION_LEFT_OF_CENTER: return {leftOf, alignCenterY};
    case Align::LOCATION_LEFT_OF_BOTTOMALIGN: return {leftOf, alignBottom};
    case Align::LOCATION_RIGHT_OF_TOPALIGN: return {rightOf, alignTop};
    case Align::LOCATION_RIGHT_OF_CENTER: return {rightOf, alignCenterY};
    case Align::LOCATION_RIGHT_OF_BOTTOMALIGN: return {rightOf, alignBottom};
    case Align::LOCATION_BELOW_LEFTALIGN: return {alignLeft, below};
    case Align::LOCATION_BELOW_CENTER: return {alignCenterX, below};
    default: return {alignRight, below};
    }
}
}

RelativeLayoutManager* RelativeLayoutManager::create()
{
    auto* manager = new RelativeLayoutManager();
    manager->autorelease();
    return manager;
}

void RelativeLayoutManager::layoutChildren(LayoutProtocol* layout)
{
    collectWidgets(layout);
    // As many passes as widgets is enough for the worst order. If A hangs on B, B on C and C on
    // the parent, listed A, B, C, the first pass places C, the second B and the third A. Widgets
    // that target each other in a ring stay unplaced and keep their position, and the bound still
    // ends the loop.
    for (uint64_t pass = 0; pass < widgetCount; ++pass) {
        for (Widget* widget : widgets) {
            RelativeLayoutParameter* parameter = relativeParameterOf(widget);
            if (!parameter || parameter->isPlaced())
                continue;
            if (!placeAgainstTarget(layout, widget, parameter))
                continue;
            applyAlignMargins(parameter);
            widget->setPosition(finalPosition);
            // Set only after the widget has moved, since siblings read its edges as soon as they
            // see the flag.
            parameter->setPlaced(true);
        }
    }
    widgets.clear();
    widgetCount = 0;
}

void RelativeLayoutManager::collectWidgets(LayoutProtocol* layout)
{
    RetainedVector<Widget> collected;
    for (Node* child : layout->getLayoutChildren()) {
        auto* widget = dynamic_cast<Widget*>(child);
        if (!widget)
            continue;
        // A widget later given another kind of parameter is skipped, as in placement.
        if (RelativeLayoutParameter* parameter = relativeParameterOf(widget)) {
            // Clears what the last layout left behind; otherwise the widget would be skipped and
            // its siblings placed against its old position.
            parameter->setPlaced(false);
            collected.pushBack(widget);
        }
    }
    widgets = std::move(collected);
    widgetCount = widgets.size();
}

Widget* RelativeLayoutManager::findTarget(const RelativeLayoutParameter* parameter) const
{
    // An empty name means no target, which also keeps unnamed siblings from matching each other.
    const std::string_view name = parameter->getRelativeToWidgetName();
    if (name.empty())
        return nullptr;
    // Only collected widgets can be targets, and with duplicate names the first in child order
    // wins.
    for (Widget* widget : widgets) {
        const RelativeLayoutParameter* candidate = relativeParameterOf(widget);
        if (candidate && candidate->getRelativeName() == name)
            return widget;
    }
    return nullptr;
}

bool RelativeLayoutManager::placeAgainstTarget(LayoutProtocol* layout, Widget* widget,
                                               const RelativeLayoutParameter* parameter)
{
    // finalPosition is shared by all widgets, so it is reset here. An alignment beyond the known
    // range, or a target that is not found, leaves the origin, to which applyAlignMargins may
    // still add margins.
    finalPosition = Vec2();
    const auto align = parameter->getAlign();
    const auto value = int32_t(align);
    if (value > int32_t(Align::LOCATION_BELOW_RIGHTALIGN))
        return true;
    const Vec2 anchor = widget->getAnchorPoint();
    const Size size = widget->getBoundingBox().size;
    // The range checks depend on the order of Align: parent alignments come first and end at
    // PARENT_RIGHT_BOTTOM, sibling ones end at LOCATION_BELOW_RIGHTALIGN.
    if (value <= int32_t(Align::PARENT_RIGHT_BOTTOM)) {
        finalPosition = parentPlacement(align, layout->getLayoutContentSize(), anchor, size);
        return true;
    }
    Widget* target = findTarget(parameter);
    if (!target)
        return true;
    // False means only that the target is still waiting, so a later pass tries again. The
    // parameter cannot be null here, as findTarget has just checked it.
    if (!relativeParameterOf(target)->isPlaced())
        return false;
    finalPosition = siblingPlacement(align, target, anchor, size);
    return true;
}

void RelativeLayoutManager::applyAlignMargins(const RelativeLayoutParameter* parameter)
{
    const Margin& m = parameter->getMargin();
    float dx = 0.0f;
    float dy = 0.0f;
    // A margin pushes the widget away from the edge or sibling it is aligned to, and a centred
    // axis gets no shift. As y grows upwards, a top margin counts negative: PARENT_TOP_RIGHT with
    // right 10 and top 5 shifts by -10 and -5. Above a sibling the bottom margin makes the gap,
    // and left of one the right margin does.
    switch (parameter->getAlign()) {
    case Align::NONE:
    case Align::PARENT_TOP_LEFT:
    case Align::LOCATION_RIGHT_OF_TOPALIGN:
    case Align::LOCATION_BELOW_LEFTALIGN: dx = m.left; dy = -m.top; break;
    case Align::PARENT_TOP_CENTER_HORIZONTAL:
    case Align::LOCATION_BELOW_CENTER: dy = -m.top; break;
    case Align::PARENT_TOP_RIGHT:
    case Align::LOCATION_LEFT_OF_TOPALIGN:
    case Align::LOCATION_BELOW_RIGHTALIGN: dx = -m.right; dy = -m.top; break;
    case Align::PARENT_LEFT_CENTER_VERTICAL:
    case Align::LOCATION_RIGHT_OF_CENTER: dx = m.left; break;
    case Align::CENTER_IN_PARENT: break;
    case Align::PARENT_RIGHT_CENTER_VERTICAL:
    case Align::LOCATION_LEFT_OF_CENTER: dx = -m.right; break;
    case Align::PARENT_LEFT_BOTTOM:
    case Align::LOCATION_RIGHT_OF_BOTTOMALIGN:
    case Align::LOCATION_ABOVE_LEFTALIGN: dx = m.left; dy = m.bottom; break;
    case Align::PARENT_BOTTOM_CENTER_HORIZONTAL:
    case Align::LOCATION_ABOVE_CENTER: dy = m.bottom; break;
    case Align::PARENT_RIGHT_BOTTOM:
    case Align::LOCATION_LEFT_OF_BOTTOMALIGN:
    case Align::LOCATION_ABOVE_RIGHTALIGN: dx = -m.right; dy = m.bottom; break;
    }
    finalPosition += Vec2(dx, dy);
}

}
