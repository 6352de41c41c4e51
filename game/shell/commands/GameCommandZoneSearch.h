#pragma once

#include "shell/commands/GameCommand.h"

namespace kelvor {

// Message 23: delivers teleport search results.
class GameCommandZoneSearch : public GameCommand {
public:
    void execute() override;
    const char* descriptor() const override { return "SNNAN"; }
};

}
