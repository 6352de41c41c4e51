#pragma once

#include "shell/commands/GameCommand.h"

namespace kelvor {

// Message 4: sets the player's inventory items.
class GameCommandPlayerInventory : public GameCommand {
public:
    void execute() override;
    const char* descriptor() const override { return "D"; }
};

}
