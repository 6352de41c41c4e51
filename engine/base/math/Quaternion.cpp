/*
 * Scales a quaternion to unit length in place, leaving it unchanged when it is already exactly
 * unit or its length is below 1e-6.
 */
#include "base/math/Quaternion.h"

#include <cmath>

#include "base/math/Mat4.h"

namespace ax {

void Quaternion::normalize()
{
    const float n = x * x + y * y + z * z + w * w;
    if (n == 1.0f)
        return;
    const float length = std::sqrt(n);
    if (length < 1e-6f)
        return;
    x /= length;
    y /= length;
    z /= length;
    w /= length;
}

void Quaternion::fromMatrix(const Mat4& m, Quaternion* out)
{
    m.getRotation(out);
}

}
