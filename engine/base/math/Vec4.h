/*
 * Carries four floats, all zero by default, w included, with exact equality.
 */
#pragma once

namespace ax {

struct Vec4 {
    constexpr Vec4() = default;
    constexpr Vec4(float x, float y, float z, float w) : x(x), y(y), z(z), w(w) {}

    constexpr bool operator==(const Vec4& v) const = default;

    float x = 0;
    float y = 0;
    float z = 0;
    float w = 0;
};

}
