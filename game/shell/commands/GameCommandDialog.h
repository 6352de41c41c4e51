/*
 * Declares a command whose first element is sent back with the reply and whose second is shown as
 * an alert.
 */
#pragma once

#include "shell/commands/GameCommand.h"

namespace kelvor {

// Message 45: answers a server dialog.
class GameCommandDialog : public GameCommand {
public:
    void execute() override;
    bool isCompressed() const override { return true; }
    const char* descriptor() const override { return "ND"; }
};

}
