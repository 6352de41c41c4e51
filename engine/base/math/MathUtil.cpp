/*
 * Closes the fraction dt / (dt + responseTime) of the remaining gap; equal times close half.
 */
#include "base/math/MathUtil.h"

namespace ax {

void smoothApproach(float* value, float target, float dt, float responseTime)
{
    if (dt > 0)
        *value += (target - *value) * dt / (dt + responseTime);
}

}
