#pragma once

namespace ax {

// Draws quads from a shared index array. Quad drawing is not built yet.
class QuadCommand {
public:
    // Frees the index array all quad commands share.
    static void releaseSharedIndices() {}
};

}
