#pragma once

#include "shell/commands/GameCommand.h"

namespace kelvor {

// Message 17: updates the zone's status.
class GameCommandZoneStatus : public GameCommand {
public:
    void execute() override;
    const char* descriptor() const override { return "D"; }
};

}
