#include "renderer/ProgramStateRegistry.h"

namespace ax {

namespace {
ProgramStateRegistry* instance = nullptr;
}

ProgramStateRegistry* ProgramStateRegistry::getInstance()
{
    if (!instance)
        instance = new ProgramStateRegistry();
    return instance;
}

void ProgramStateRegistry::destroyInstance()
{
    delete instance;
    instance = nullptr;
}

}
