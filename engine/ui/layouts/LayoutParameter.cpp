/*
 * Clones a layout parameter in two overridable steps: newParameterForClone makes an object of the
 * right class, then copyParameterProperties fills it, here with the margin.
 */
#include "ui/layouts/LayoutParameter.h"

namespace ax::ui {

LayoutParameter* LayoutParameter::create()
{
    auto* parameter = new LayoutParameter(Kind::NONE);
    parameter->autorelease();
    return parameter;
}

LayoutParameter* LayoutParameter::clone()
{
    LayoutParameter* copy = newParameterForClone();
    copy->copyParameterProperties(this);
    return copy;
}

LayoutParameter* LayoutParameter::newParameterForClone()
{
    return create();
}

void LayoutParameter::copyParameterProperties(const LayoutParameter* model)
{
    margin = model->margin;
}

}
