/*
 * Adds gravity to the cloning steps of LayoutParameter; a model that is not linear passes on its
 * margin only and leaves the gravity as it was.
 */
#include "ui/layouts/LinearLayoutParameter.h"

namespace ax::ui {

LinearLayoutParameter* LinearLayoutParameter::create()
{
    auto* parameter = new LinearLayoutParameter();
    parameter->autorelease();
    return parameter;
}

LayoutParameter* LinearLayoutParameter::newParameterForClone()
{
    return create();
}

void LinearLayoutParameter::copyParameterProperties(const LayoutParameter* model)
{
    LayoutParameter::copyParameterProperties(model);
    if (const auto* linear = dynamic_cast<const LinearLayoutParameter*>(model))
        gravity = linear->gravity;
}

}
