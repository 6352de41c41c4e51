#pragma once

#include "shell/commands/GameCommand.h"

namespace kelvor {

// Message 18: sets the player's health.
class GameCommandHealth : public GameCommand {
public:
    void execute() override;
    const char* descriptor() const override { return "N"; }
};

}
