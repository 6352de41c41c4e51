#pragma once

#include "base/RetainedVector.h"
#include "base/math/Size.h"

namespace ax {
class Node;
}

namespace ax::ui {

class LayoutManager;

// What a layout manager reads of the layout it arranges.
class LayoutProtocol {
public:
    virtual ~LayoutProtocol() = default;
    virtual LayoutManager* createLayoutManager() = 0;
    virtual Size getLayoutContentSize() const = 0;
    virtual const RetainedVector<Node>& getLayoutChildren() const = 0;
    virtual void doLayout() = 0;
};

}
