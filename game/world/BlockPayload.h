#pragma once

// Reads one element [x, y, w, h, triples] of the server's Blocks command into the zone: every cell of the
// w × h rectangle (row-major) is fetched from the zone, creating its chunk, decoded from its three words
// and queued for drawing when visible. An element that cannot be what it claims is logged and skipped.
// Reaches up to the world renderer to queue the cells it draws: a crossing of the design.

#include <cstddef>
#include <cstdint>

#include "base/Value.h"

namespace kelvor {

class WorldRenderer;
class WorldZone;

class BlockPayload {
public:
    // False, with one log line and nothing changed, for a malformed element.
    static bool apply(WorldZone* zone, const ax::ValueVector& element);

private:
    // Decodes the cells from block (x, y) rightwards that share its chunk, at most the given count;
    // returns how many cells it covered, one for a cell outside the zone.
    static int64_t applyRun(WorldZone* zone, WorldRenderer* renderer, const ax::ValueVector& words, int32_t x,
        int32_t y, int64_t cells, size_t firstCell);
};

}
