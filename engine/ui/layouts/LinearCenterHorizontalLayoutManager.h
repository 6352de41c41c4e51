#pragma once

#include "ui/layouts/LayoutManager.h"

namespace ax::ui {

// Lines the children up left to right as a block centred horizontally in the layout.
class LinearCenterHorizontalLayoutManager : public LayoutManager {
public:
    static LinearCenterHorizontalLayoutManager* create();

    void layoutChildren(LayoutProtocol* layout) override;
};

}
