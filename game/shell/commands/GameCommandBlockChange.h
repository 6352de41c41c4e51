/*
 * Reuses the entry cursor and time slicing of GameCommandBlocks, replacing how an entry is
 * applied, the descriptor and the compression flag.
 */
#pragma once

#include "shell/commands/GameCommandBlocks.h"

namespace kelvor {

// Message 9: changes single block layers, in time slices.
class GameCommandBlockChange : public GameCommandBlocks {
public:
    void execute() override;
    bool isCompressed() const override { return false; }
    const char* descriptor() const override { return "NNN[Nx][Nx][Nx]"; }

private:
    static void applyEntry(WorldZone* zone, const ax::ValueVector& entry);
};

}
