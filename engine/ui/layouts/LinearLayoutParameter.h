#pragma once

#include <cstdint>

#include "ui/layouts/LayoutParameter.h"

namespace ax::ui {

// Places a widget in a linear layout: margins and a gravity across the stacking direction.
class LinearLayoutParameter : public LayoutParameter {
public:
    enum class Gravity : int32_t {
        NONE = 0,
        LEFT = 1,
        TOP = 2,
        RIGHT = 3,
        BOTTOM = 4,
        CENTER_VERTICAL = 5,
        CENTER_HORIZONTAL = 6,
    };

    static LinearLayoutParameter* create();

    LayoutParameter* newParameterForClone() override;
    void copyParameterProperties(const LayoutParameter* model) override;

    void setGravity(Gravity value) { gravity = value; }
    Gravity getGravity() const { return gravity; }

protected:
    LinearLayoutParameter() : LayoutParameter(Kind::LINEAR) {}

private:
    Gravity gravity = Gravity::NONE;
};

}
