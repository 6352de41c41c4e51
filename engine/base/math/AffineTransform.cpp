/*
 * Builds, combines and inverts 2D affine transforms as plain values, without changing an argument.
 * rotate, scale and translate apply their step before t, in t's own coordinates, whereas concat
 * puts t2 after t1.
 */
#include "base/math/AffineTransform.h"

#include <cmath>

#include "base/math/Mat4.h"
#include "base/math/MathConstants.h"

namespace ax {

AffineTransform AffineTransform::make(float a, float b, float c, float d, float tx, float ty)
{
    return {a, b, c, d, tx, ty};
}

AffineTransform AffineTransform::concat(const AffineTransform& t1, const AffineTransform& t2)
{
    // With t1 a move by (10, 0) and t2 a scale by 2, tx becomes 10 * 2 = 20: the second transform
    // also scales the first one's translation.
    return {
        t1.a * t2.a + t1.b * t2.c,
        t1.a * t2.b + t1.b * t2.d,
        t1.c * t2.a + t1.d * t2.c,
        t1.c * t2.b + t1.d * t2.d,
        t1.tx * t2.a + t1.ty * t2.c + t2.tx,
        t1.tx * t2.b + t1.ty * t2.d + t2.ty,
    };
}

AffineTransform AffineTransform::invert(const AffineTransform& t)
{
    const float determinant = t.a * t.d - t.b * t.c;
    // A degenerate node (scale 0 or nearly) must not turn every later conversion into infinities.
    if (std::fabs(determinant) <= kMathTolerance)
        return t;
    const float k = 1.0f / determinant;
    // The translation is the negated old one sent through the inverted 2×2 part: scale 2 with tx
    // 10 gives a = 0.5 and tx = -5, so x = 3 goes to 16 and back to 3.
    return {
        t.d * k,
        -t.b * k,
        -t.c * k,
        t.a * k,
        (t.c * t.ty - t.d * t.tx) * k,
        (t.b * t.tx - t.a * t.ty) * k,
    };
}

AffineTransform AffineTransform::rotate(const AffineTransform& t, float angle)
{
    const float s = std::sin(angle);
    const float c = std::cos(angle);
    return {
        t.a * c + t.c * s,
        t.b * c + t.d * s,
        t.c * c - t.a * s,
        t.d * c - t.b * s,
        t.tx,
        t.ty,
    };
}

AffineTransform AffineTransform::scale(const AffineTransform& t, float sx, float sy)
{
    return {t.a * sx, t.b * sx, t.c * sy, t.d * sy, t.tx, t.ty};
}

AffineTransform AffineTransform::translate(const AffineTransform& t, float x, float y)
{
    return {t.a, t.b, t.c, t.d, t.a * x + t.c * y + t.tx, t.b * x + t.d * y + t.ty};
}

AffineTransform AffineTransform::fromMat4(const Mat4& m)
{
    // Takes the x and y rows of columns 0, 1 and 3; the z and w terms are dropped.
    return {m.m[0], m.m[1], m.m[4], m.m[5], m.m[12], m.m[13]};
}

}
