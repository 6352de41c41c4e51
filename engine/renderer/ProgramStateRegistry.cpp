/*
 * Maps a program type plus sampler flags to the program that should draw it, and builds program
 * states from the result. ProgramManager fills the map while it initialises; combinations without
 * an entry fall back to the type itself.
 */
#include "renderer/ProgramStateRegistry.h"

#include "renderer/backend/Program.h"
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

void ProgramStateRegistry::registerProgram(uint32_t programType, uint32_t samplerFlags, int32_t programId)
{
    // Registering the same pair again replaces the earlier program.
    programIds[key(programType, samplerFlags)] = programId;
}

int32_t ProgramStateRegistry::getProgramId(uint32_t programType, uint32_t samplerFlags) const
{
    auto found = programIds.find(key(programType, samplerFlags));
    // A stored 0 counts as not registered, so a type cannot be redirected to program 0.
    return found != programIds.end() && found->second != 0 ? found->second : int32_t(programType);
}

backend::ProgramState* ProgramStateRegistry::newProgramState(int32_t programType, uint32_t samplerFlags)
{
    const int32_t id = getProgramId(uint32_t(programType), samplerFlags);
    backend::Program* program = backend::Program::getBuiltinProgram(uint32_t(id));
    return program ? new backend::ProgramState(program) : nullptr;
}

}
