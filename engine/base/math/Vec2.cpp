/*
 * Implements the 2D vector operations that need a root, trigonometry or a line intersection.
 */
#include "base/math/Vec2.h"

#include <cmath>

#include "base/math/MathConstants.h"

namespace ax {

float Vec2::length() const
{
    return std::sqrt(x * x + y * y);
}

void Vec2::normalize()
{
    // Comparing the squared length first spares the root for vectors that are already unit.
    float n = x * x + y * y;
    if (n == 1.0f)
        return;
    n = std::sqrt(n);
    if (n < kMathTolerance)
        return;
    n = 1.0f / n;
    x *= n;
    y *= n;
}

Vec2 Vec2::getNormalized() const
{
    Vec2 v(*this);
    v.normalize();
    return v;
}

Vec2 Vec2::rotateByAngle(const Vec2& pivot, float angle) const
{
    const float dx = x - pivot.x;
    const float dy = y - pivot.y;
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    return {pivot.x + dx * c - dy * s, pivot.y + dx * s + dy * c};
}

// Solves both line equations by cross products. A(0,0), B(4,0), C(1,-1), D(1,1) give denom 8, S
// 0.25 and T 0.5, so the lines meet at (1,0). On false, S and T are not written.
bool Vec2::isLineIntersect(const Vec2& A, const Vec2& B, const Vec2& C, const Vec2& D, float* S, float* T)
{
    if (A == B || C == D)
        return false;
    const float denom = (B.x - A.x) * (D.y - C.y) - (B.y - A.y) * (D.x - C.x);
    if (denom == 0.0f)
        return false;
    if (S)
        *S = ((A.y - C.y) * (D.x - C.x) - (A.x - C.x) * (D.y - C.y)) / denom;
    if (T)
        *T = ((A.y - C.y) * (B.x - A.x) - (A.x - C.x) * (B.y - A.y)) / denom;
    return true;
}

}
