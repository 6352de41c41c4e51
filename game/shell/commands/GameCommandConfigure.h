#pragma once

#include "shell/commands/GameCommand.h"

namespace kelvor {

// Message 2: player entity id, player settings, game configuration and zone configuration.
class GameCommandConfigure : public GameCommand {
public:
    void unpack(const uint8_t* payload, size_t length) override;
    void execute() override;
    bool isCompressed() const override { return true; }
    const char* descriptor() const override { return "[SN]DDD"; }
};

}
