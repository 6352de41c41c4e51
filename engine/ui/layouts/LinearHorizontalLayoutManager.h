#pragma once

#include "ui/layouts/LayoutManager.h"

namespace ax::ui {

// Lines the children up from the left edge of the layout, each aligned across by its gravity.
class LinearHorizontalLayoutManager : public LayoutManager {
public:
    static LinearHorizontalLayoutManager* create();

    void layoutChildren(LayoutProtocol* layout) override;
    // Places the children rightwards from the given left edge; shared with the centred form.
    static void lineUpFrom(LayoutProtocol* layout, float left);
};

}
