#pragma once

#include "base/Object.h"

namespace ax::ui {

class LayoutProtocol;

// Places the children of one layout in one pass; a layout makes a fresh manager for every pass.
class LayoutManager : public Object {
public:
    virtual void layoutChildren(LayoutProtocol* layout) = 0;
};

}
