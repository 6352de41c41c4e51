#pragma once

#include "shell/commands/GameCommand.h"

namespace kelvor {

// Message 5: places the player at a block position.
class GameCommandPlayerPosition : public GameCommand {
public:
    void execute() override;
    const char* descriptor() const override { return "NN"; }
};

}
