/*
 * Each entry is a one-field list holding a chunk index, applied only while the zone is active.
 */
#pragma once

#include "shell/commands/GameCommand.h"

namespace kelvor {

// Message 53: marks chunks explored.
class GameCommandZoneExplored : public GameCommand {
public:
    void execute() override;
    bool isCollection() const override { return true; }
    const char* descriptor() const override { return "N"; }
};

}
