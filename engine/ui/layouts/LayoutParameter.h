#pragma once

#include <cstdint>

#include "base/Object.h"
#include "ui/layouts/Margin.h"

namespace ax::ui {

// Tells the layout manager of a widget's parent layout how to place the widget.
class LayoutParameter : public Object {
public:
    enum class Kind : int32_t { NONE = 0, LINEAR = 1, RELATIVE = 2 };

    static LayoutParameter* create();

    // A new, autoreleased parameter of the receiver's class with the receiver's properties.
    LayoutParameter* clone();
    virtual LayoutParameter* newParameterForClone();
    virtual void copyParameterProperties(const LayoutParameter* model);

    void setMargin(const Margin& value) { margin = value; }
    const Margin& getMargin() const { return margin; }
    Kind getKind() const { return kind; }

protected:
    explicit LayoutParameter(Kind kind) : kind(kind) {}

private:
    Margin margin;
    Kind kind;
};

}
