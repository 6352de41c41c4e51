/*
 * Declares a collection command whose entries may leave out the kind, name and details, but not
 * the id or status.
 */
#pragma once

#include "shell/commands/GameCommand.h"

namespace kelvor {

// Message 7: adds or removes entities.
class GameCommandEntityStatus : public GameCommand {
public:
    void execute() override;
    bool isCollection() const override { return true; }
    const char* descriptor() const override { return "N[Nx][Sx]N[Dx]"; }
};

}
