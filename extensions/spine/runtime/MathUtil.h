/*
 * Offers trigonometry in degrees, plus angle wrapping.
 */
#pragma once

#include <cmath>

namespace spine {

inline constexpr float kPi = 3.14159265358979323846f;
inline constexpr float kDegreesToRadians = kPi / 180;
inline constexpr float kRadiansToDegrees = 180 / kPi;

inline float cosDeg(float degrees)
{
    return std::cos(degrees * kDegreesToRadians);
}

inline float sinDeg(float degrees)
{
    return std::sin(degrees * kDegreesToRadians);
}

inline float atan2Deg(float y, float x)
{
    return std::atan2(y, x) * kRadiansToDegrees;
}

// The same angle in (-180, 180].
inline float wrapDegrees(float degrees)
{
    // For 270, ceil(0.25) = 1 gives -90. For -180, ceil(-1) = -1 gives 180, which keeps the lower
    // bound out of the range.
    return degrees - 360 * std::ceil(degrees / 360 - 0.5f);
}

}
