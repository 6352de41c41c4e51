#pragma once

#include "base/Color.h"

namespace ax {

// Hue in degrees, saturation, value and alpha, for colour animation.
struct HSV {
    HSV() = default;

    void setFromColor4F(const Color4F& color);
    Color4F toColor4F() const;
    // Channels outside 0..1 saturate to 0 or 255.
    Color4B toColor4B() const;

    float h = 0;
    float s = 0;
    float v = 0;
    float a = 0;
};

}
