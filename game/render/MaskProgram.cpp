/*
 * Supplies the program for masked draws, checking that both shader files can be found before
 * asking the program manager to load it.
 */
#include "render/MaskProgram.h"

#include "base/Log.h"
#include "platform/FileUtils.h"
#include "renderer/ProgramManager.h"

namespace kelvor {

namespace {

bool reportedMissing = false;

bool shadersExist()
{
    const ax::FileUtils* files = ax::FileUtils::getInstance();
    return !files->fullPathForFilename(MaskProgram::kVertexShader).empty() &&
           !files->fullPathForFilename(MaskProgram::kFragmentShader).empty();
}

}

ax::backend::Program* MaskProgram::get()
{
    // The driver builds a program even from empty sources; it would only fail at every draw.
    ax::backend::Program* program =
        shadersExist() ? ax::ProgramManager::getInstance()->loadCustomProgram(kVertexShader, kFragmentShader, 0)
                       : nullptr;
    if (!program && !reportedMissing) {
        // Stays set for the rest of the process: a program that stays null is tried again at each
        // call but logged once.
        reportedMissing = true;
        ax::logError("{}[MaskProgram] The program of {} and {} cannot be built; masked sprites are not drawn\n",
                     kVertexShader, kFragmentShader);
    }
    return program;
}

}
