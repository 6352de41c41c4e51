#pragma once

namespace ax {

// t is not clamped.
inline float lerp(float a, float b, float t)
{
    return (1.0f - t) * a + b * t;
}

// Moves value toward target, as a first-order lag with the response time; dt ≤ 0 leaves it.
void smoothApproach(float* value, float target, float dt, float responseTime);

}
