#pragma once

namespace ax::ui {

// Space a layout keeps around a widget.
struct Margin {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;

    bool operator==(const Margin&) const = default;
};

}
