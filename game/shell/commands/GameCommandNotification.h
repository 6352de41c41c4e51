#pragma once

#include "shell/commands/GameCommand.h"

namespace kelvor {

// Message 33: a notification of a numbered type.
class GameCommandNotification : public GameCommand {
public:
    void execute() override;
    const char* descriptor() const override { return ".N"; }
};

}
