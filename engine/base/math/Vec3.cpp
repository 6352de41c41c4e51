/*
 * Implements length, normalization, cross product and subtraction for 3D vectors, with results of
 * the static functions written through dst.
 */
#include "base/math/Vec3.h"

#include <cmath>

#include "base/math/MathConstants.h"

namespace ax {

float Vec3::length() const
{
    return std::sqrt(x * x + y * y + z * z);
}

// A vector shorter than kMathTolerance keeps its value, so callers cannot count on unit length
// afterwards; getNormalized inherits this.
void Vec3::normalize()
{
    float n = x * x + y * y + z * z;
    if (n == 1.0f)
        return;
    n = std::sqrt(n);
    if (n < kMathTolerance)
        return;
    n = 1.0f / n;
    x *= n;
    y *= n;
    z *= n;
}

Vec3 Vec3::getNormalized() const
{
    Vec3 v(*this);
    v.normalize();
    return v;
}

void Vec3::cross(const Vec3& p, const Vec3& q, Vec3* dst)
{
    // Through temporaries so that dst may be either operand.
    const float cx = p.y * q.z - p.z * q.y;
    const float cy = p.z * q.x - p.x * q.z;
    const float cz = p.x * q.y - p.y * q.x;
    *dst = {cx, cy, cz};
}

void Vec3::subtract(const Vec3& p, const Vec3& q, Vec3* dst)
{
    *dst = p - q;
}

}
