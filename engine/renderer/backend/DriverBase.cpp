#include "renderer/backend/DriverBase.h"

namespace ax::backend {

namespace {
DriverBase* instance = nullptr;
}

DriverBase* DriverBase::getInstance()
{
    if (!instance)
        instance = new DriverBase();
    return instance;
}

void DriverBase::destroyInstance()
{
    delete instance;
    instance = nullptr;
}

}
