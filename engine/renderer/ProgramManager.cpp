#include "renderer/ProgramManager.h"

namespace ax {

namespace {
ProgramManager* instance = nullptr;
}

ProgramManager* ProgramManager::getInstance()
{
    if (!instance)
        instance = new ProgramManager();
    return instance;
}

void ProgramManager::destroyInstance()
{
    delete instance;
    instance = nullptr;
}

}
