#pragma once

#include "shell/commands/GameCommand.h"

namespace kelvor {

// Message 20: sets or clears the meta data of blocks.
class GameCommandBlockMeta : public GameCommand {
public:
    void execute() override;
    bool isCollection() const override { return true; }
    const char* descriptor() const override { return "NN[Dx]"; }
};

}
