/*
 * Makes autoreleased relative layout parameters and, when one is copied from another, takes over
 * the alignment and both names after the base properties.
 */
#include "ui/layouts/RelativeLayoutParameter.h"

namespace ax::ui {

RelativeLayoutParameter* RelativeLayoutParameter::create()
{
    auto* parameter = new RelativeLayoutParameter();
    parameter->autorelease();
    return parameter;
}

LayoutParameter* RelativeLayoutParameter::newParameterForClone()
{
    return create();
}

void RelativeLayoutParameter::copyParameterProperties(const LayoutParameter* model)
{
    LayoutParameter::copyParameterProperties(model);
    const auto* relative = dynamic_cast<const RelativeLayoutParameter*>(model);
    // A model of another kind passes on the base properties only.
    if (!relative)
        return;
    align = relative->align;
    relativeToWidgetName = relative->relativeToWidgetName;
    relativeName = relative->relativeName;
}

}
