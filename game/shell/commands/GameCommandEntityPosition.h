#pragma once

#include "shell/commands/GameCommand.h"

namespace kelvor {

// Message 6: moves entities and sets their animation and facing.
class GameCommandEntityPosition : public GameCommand {
public:
    void execute() override;
    bool isCollection() const override { return true; }
    const char* descriptor() const override { return "NNNNN[Nx][Nx][Nx][Nx]"; }
};

}
