/*
 * Entries are pairs that execute() reads by index, so the name must stay first.
 */
#pragma once

#include "shell/commands/GameCommand.h"

namespace kelvor {

// Message 35: sets skill levels.
class GameCommandSkill : public GameCommand {
public:
    void execute() override;
    bool isCollection() const override { return true; }
    const char* descriptor() const override { return "SN"; }
};

}
