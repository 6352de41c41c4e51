#include "base/Color.h"

#include <cmath>

namespace ax {

namespace {

// The float channel × 255 truncated toward zero, modulo 256; reduced in floating point so that
// no value of the float (huge, infinite or NaN) reaches an undefined integer conversion.
bool byteDiffersFromScaledFloat(uint8_t byte, float channel)
{
    const float scaled = channel * 255.0f;
    double wrapped = std::fmod(std::trunc(double(scaled)), 256.0);
    if (wrapped < 0)
        wrapped += 256.0;
    return double(byte) != wrapped;
}

}

bool Color4B::operator!=(const Color4F& other) const
{
    return byteDiffersFromScaledFloat(r, other.r) || byteDiffersFromScaledFloat(g, other.g)
        || byteDiffersFromScaledFloat(b, other.b) || byteDiffersFromScaledFloat(a, other.a);
}

bool Color4F::operator!=(const Color4B& other) const
{
    return r != other.r / 255.0f || g != other.g / 255.0f || b != other.b / 255.0f || a != other.a / 255.0f;
}

}
