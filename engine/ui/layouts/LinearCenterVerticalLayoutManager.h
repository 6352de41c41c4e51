#pragma once

#include "ui/layouts/LayoutManager.h"

namespace ax::ui {

// Stacks the children top to bottom as a block centred vertically in the layout.
class LinearCenterVerticalLayoutManager : public LayoutManager {
public:
    static LinearCenterVerticalLayoutManager* create();

    void layoutChildren(LayoutProtocol* layout) override;
};

}
