#include "render/MaskProgram.h"

#include "base/Log.h"
#include "renderer/ProgramManager.h"
#include "renderer/backend/Program.h"

namespace kelvor {

namespace {

bool reportedMissing = false;

}

ax::backend::Program* MaskProgram::get()
{
    ax::backend::Program* program = ax::ProgramManager::getInstance()->loadCustomProgram(kVertexShader, kFragmentShader, 0);
    // The driver hands back a program even for shaders that failed to compile; it has no attributes.
    if (program && program->getAttributeLocation("a_position") < 0)
        program = nullptr;
    if (!program && !reportedMissing) {
        reportedMissing = true;
        ax::logError("{}[MaskProgram] The program of {} and {} cannot be built; masked sprites are not drawn\n",
                     kVertexShader, kFragmentShader);
    }
    return program;
}

}
