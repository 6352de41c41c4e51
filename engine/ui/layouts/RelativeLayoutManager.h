#pragma once

#include <cstdint>

#include "base/RetainedVector.h"
#include "base/math/Vec2.h"
#include "ui/layouts/LayoutManager.h"

namespace ax::ui {

class RelativeLayoutParameter;
class Widget;

// Places each child against the layout or against a named sibling. A widget aligned to a sibling
// waits until that sibling is placed; a pass is repeated once per widget, so chains resolve and a
// cycle leaves its widgets where they were.
class RelativeLayoutManager : public LayoutManager {
public:
    static RelativeLayoutManager* create();

    void layoutChildren(LayoutProtocol* layout) override;

private:
    void collectWidgets(LayoutProtocol* layout);
    // False while the sibling the widget is aligned to has not been placed in this pass.
    bool placeAgainstTarget(LayoutProtocol* layout, Widget* widget, const RelativeLayoutParameter* parameter);
    void applyAlignMargins(const RelativeLayoutParameter* parameter);
    Widget* findTarget(const RelativeLayoutParameter* parameter) const;

    uint64_t widgetCount = 0;
    RetainedVector<Widget> widgets;
    Vec2 finalPosition;
};

}
