/*
 * Builds autoreleased components; one whose init() fails is deleted and null returned.
 */
#include "base/Component.h"

namespace ax {

Component* Component::create()
{
    auto* component = new Component();
    if (!component->init()) {
        delete component;
        return nullptr;
    }
    component->autorelease();
    return component;
}

}
