#pragma once

#include "shell/commands/GameCommand.h"

namespace kelvor {

// Message 8: applies detail maps to entities.
class GameCommandEntityChange : public GameCommand {
public:
    void execute() override;
    bool isCollection() const override { return true; }
    const char* descriptor() const override { return "ND"; }
};

}
