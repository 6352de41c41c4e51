#include "renderer/backend/ProgramState.h"

#include "renderer/backend/Program.h"

namespace ax::backend {

ProgramState::ProgramState(Program* program) : program(program)
{
    if (program)
        program->retain();
}

ProgramState::~ProgramState()
{
    if (program)
        program->release();
}

}
