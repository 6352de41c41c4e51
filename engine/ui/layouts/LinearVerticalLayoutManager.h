#pragma once

#include "ui/layouts/LayoutManager.h"

namespace ax::ui {

// Stacks the children from the top of the layout downwards, each aligned across by its gravity.
class LinearVerticalLayoutManager : public LayoutManager {
public:
    static LinearVerticalLayoutManager* create();

    void layoutChildren(LayoutProtocol* layout) override;
    // Places the children downwards from the given top; shared with the centred form.
    static void stackDownFrom(LayoutProtocol* layout, float top);
};

}
