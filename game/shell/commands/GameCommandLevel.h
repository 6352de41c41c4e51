#pragma once

#include "shell/commands/GameCommand.h"

namespace kelvor {

// Message 61: announces a new player level.
class GameCommandLevel : public GameCommand {
public:
    void execute() override;
    const char* descriptor() const override { return "N"; }
};

}
