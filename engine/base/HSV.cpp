/*
 * Converts colours between RGB and hue, saturation and value, passing alpha through. On the way
 * back, the hue picks one of six 60-degree sectors, which decides the channel order, and a common
 * offset then lifts all three channels to the value.
 */
#include "base/HSV.h"

#include <algorithm>
#include <cmath>

namespace ax {

namespace {

// A negative hue wraps around the circle: −30 degrees is 330.
float wrapHue(float hue)
{
    float wrapped = std::fmod(hue, 360.0f);
    if (wrapped < 0)
        wrapped += 360.0f;
    return wrapped;
}

uint8_t channelToByte(float channel)
{
    // NaN compares false both ways and ends at 0.
    const float scaled = channel * 255.0f;
    if (!(scaled > 0.0f))
        return 0;
    return scaled >= 255.0f ? 255 : uint8_t(scaled);
}

// The colour before the value offset is added; a NaN sector gives black.
Color4F rgbOfSector(float sector, float chroma, float x)
{
    if (!(sector >= 0.0f && sector < 6.0f))
        return {};
    switch (int(sector)) {
    case 0: return {chroma, x, 0, 0};
    case 1: return {x, chroma, 0, 0};
    case 2: return {0, chroma, x, 0};
    case 3: return {0, x, chroma, 0};
    case 4: return {x, 0, chroma, 0};
    default: return {chroma, 0, x, 0};
    }
}

}

void HSV::setFromColor4F(const Color4F& color)
{
    const float maxChannel = std::max({color.r, color.g, color.b});
    const float minChannel = std::min({color.r, color.g, color.b});
    const float delta = maxChannel - minChannel;
    if (delta > 0) {
        // The largest channel sets the base angle: red 0, green 120, blue 240. For (0, 0.5, 1),
        // blue leads and (0 - 0.5) / 1 + 4 = 3.5 gives 210 degrees.
        if (maxChannel == color.r)
            h = std::fmod((color.g - color.b) / delta, 6.0f) * 60.0f;
        else if (maxChannel == color.g)
            h = ((color.b - color.r) / delta + 2.0f) * 60.0f;
        else
            h = ((color.r - color.g) / delta + 4.0f) * 60.0f;
        s = maxChannel > 0 ? delta / maxChannel : 0.0f;
    } else {
        // Grey has no hue, and dividing by a zero delta must be avoided.
        h = 0;
        s = 0;
    }
    v = maxChannel;
    a = color.a;
    // Happens when red leads and blue exceeds green: (1, 0, 0.5) gives -30, stored as 330.
    if (h < 0)
        h += 360.0f;
}

Color4F HSV::toColor4F() const
{
    const float sector = std::fmod((wrapHue(h) + 360.0f) / 60.0f, 6.0f);
    const float chroma = v * s;
    // The middle channel. Hue 30 at full saturation and value is sector 0.5, so x = 0.5 and the
    // result is (1, 0.5, 0).
    const float x = chroma * (1.0f - std::fabs(std::fmod(sector, 2.0f) - 1.0f));
    const float m = v - chroma;
    const Color4F rgb = rgbOfSector(sector, chroma, x);
    return {rgb.r + m, rgb.g + m, rgb.b + m, a};
}

Color4B HSV::toColor4B() const
{
    const Color4F color = toColor4F();
    return {channelToByte(color.r), channelToByte(color.g), channelToByte(color.b), channelToByte(color.a)};
}

}
