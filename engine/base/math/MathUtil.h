#pragma once

namespace ax {

// t is not clamped.
inline float lerp(float a, float b, float t)
{
    return (1.0f - t) * a + b * t;
}

// t clamped to [0, 1].
inline float clampedLerp(float a, float b, float t)
{
    return lerp(a, b, t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t));
}

// Moves value toward target, as a first-order lag with the response time; dt ≤ 0 leaves it.
void smoothApproach(float* value, float target, float dt, float responseTime);

}
