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

// Uniform draws from the process-wide Mersenne Twister (getRandomEngine), main thread only: a float in
// [a, b) from the draw's top 24 bits, and an integer from a to b inclusive (a and b in either order)
// without modulo bias.
float random(float a, float b);
int random(int a, int b);

}
