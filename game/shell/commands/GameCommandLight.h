#pragma once

#include "shell/commands/GameCommand.h"

namespace kelvor {

// Message 15: sets the light heights of runs of columns.
class GameCommandLight : public GameCommand {
public:
    void execute() override;
    bool isCollection() const override { return true; }
    const char* descriptor() const override { return "NNNA"; }
};

}
