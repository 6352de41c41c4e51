/*
 * Holds a red, green, blue and alpha colour that starts opaque white; equality compares the floats
 * exactly.
 */
#pragma once

namespace spine {

// Channels from 0 to 1.
struct Color {
    float r = 1;
    float g = 1;
    float b = 1;
    float a = 1;

    void set(float red, float green, float blue, float alpha)
    {
        r = red;
        g = green;
        b = blue;
        a = alpha;
    }
    bool operator==(const Color&) const = default;
};

}
