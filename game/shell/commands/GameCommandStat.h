/*
 * Entries are pairs of a name and a value, converted to float only for names execute() knows.
 */
#pragma once

#include "shell/commands/GameCommand.h"

namespace kelvor {

// Message 44: sets named player statistics.
class GameCommandStat : public GameCommand {
public:
    void execute() override;
    bool isCollection() const override { return true; }
    const char* descriptor() const override { return "S."; }
};

}
