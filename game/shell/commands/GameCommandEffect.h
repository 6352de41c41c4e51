#pragma once

#include "shell/commands/GameCommand.h"

namespace kelvor {

// Message 30: plays an effect or shows an emote at a position.
class GameCommandEffect : public GameCommand {
public:
    void execute() override;
    const char* descriptor() const override { return "NNS."; }
};

}
