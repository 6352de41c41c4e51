#pragma once

#include "shell/commands/GameCommand.h"

namespace kelvor {

// Message 255: the server ends the session.
class GameCommandKick : public GameCommand {
public:
    void execute() override;
    bool isPriority() const override { return true; }
    const char* descriptor() const override { return "SN"; }
};

}
