#include "base/actions/Easing.h"

#include <cmath>

namespace ax::easing {

namespace {

constexpr float kBounceStrength = 7.5625f;
// Ends of the first three bounces and the centres of the last three, in single precision.
constexpr float kFirstBounceEnd = 0.36363637f;
constexpr float kSecondBounceEnd = 0.72727275f;
constexpr float kThirdBounceEnd = 0.90909094f;
constexpr float kSecondBounceCentre = 0.54545456f;
constexpr float kThirdBounceCentre = 0.8181818f;
constexpr float kFourthBounceCentre = 0.95454544f;

float bounceAround(float t, float centre, float height)
{
    const float offset = t - centre;
    return kBounceStrength * offset * offset + height;
}

}

float rateEaseIn(float t, float rate)
{
    return powf(t, rate);
}

float expoEaseIn(float t)
{
    // The 0.001 pulls the curve to just below 0 right after t = 0; it ends at 0.999, not 1.
    return t == 0.0f ? 0.0f : exp2f(10.0f * (t - 1.0f)) - 0.001f;
}

float expoEaseOut(float t)
{
    return t == 1.0f ? 1.0f : 1.0f - exp2f(-10.0f * t);
}

float bounceEaseIn(float t)
{
    return 1.0f - bounceCurve(1.0f - t);
}

float bounceEaseOut(float t)
{
    return bounceCurve(t);
}

float bounceCurve(float t)
{
    if (t < kFirstBounceEnd)
        return kBounceStrength * t * t;
    if (t < kSecondBounceEnd)
        return bounceAround(t, kSecondBounceCentre, 0.75f);
    if (t < kThirdBounceEnd)
        return bounceAround(t, kThirdBounceCentre, 0.9375f);
    return bounceAround(t, kFourthBounceCentre, 0.984375f);
}

float quintEaseOut(float t)
{
    const float shifted = t - 1.0f;
    return shifted * shifted * shifted * shifted * shifted + 1.0f;
}

}
