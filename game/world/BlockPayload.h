#pragma once

// Reads one element [x, y, w, h, triples] of the server's Blocks command into the zone: every cell of the
// w × h rectangle (row-major) is fetched from the zone, creating its chunk, decoded from its three words
// and queued for drawing when visible. An element that cannot be what it claims is logged and skipped.

#include "base/Value.h"

namespace kelvor {

class WorldZone;

class BlockPayload {
public:
    // False, with one log line and nothing changed, for a malformed element.
    static bool apply(WorldZone* zone, const ax::ValueVector& element);
};

}
