#pragma once

#include "base/math/Rect.h"
#include "base/math/Vec2.h"
#include "ui/layouts/Margin.h"

namespace ax {
class Node;
}

namespace ax::ui {

class LinearLayoutParameter;
class Widget;

// A child the linear managers place: a widget whose current parameter is a linear one, with the
// size of its bounding box (so scale and rotation count).
struct LinearLayoutPlacement {
    Widget* widget = nullptr;
    LinearLayoutParameter* parameter = nullptr;
    Vec2 anchor;
    Size size;
    Margin margin;

    // False for children the linear managers skip.
    static bool of(Node* child, LinearLayoutPlacement& placement);
};

}
