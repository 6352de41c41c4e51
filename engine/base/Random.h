#pragma once

// The engine's stand-in for the C library's rand()/srand(): the game's chance rolls divide by 32767,
// so every draw that the design takes from rand() comes from here; ::rand itself is never called.
// One process-wide sequence, safe to draw from any thread.

#include <cstdint>

namespace ax {

inline constexpr int randMax = 32767;

// Next number of the sequence, 0 to randMax.
int rand();

// Restarts the sequence; the process starts as if seeded with 1.
void srand(uint32_t seed);

}
