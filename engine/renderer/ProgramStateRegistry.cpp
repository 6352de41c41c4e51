#include "renderer/ProgramStateRegistry.h"

#include "renderer/ProgramManager.h"
#include "renderer/backend/ProgramState.h"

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

backend::ProgramState* ProgramStateRegistry::newProgramState(int32_t programType, uint32_t)
{
    backend::Program* program = ProgramManager::getInstance()->loadProgram(uint64_t(programType));
    return program ? new backend::ProgramState(program) : nullptr;
}

}
