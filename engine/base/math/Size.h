/*
 * Holds a width and height pair, zero by default, that scales by one common factor and compares
 * exactly, without a tolerance.
 */
#pragma once

namespace ax {

struct Size {
    constexpr Size() = default;
    constexpr Size(float width, float height) : width(width), height(height) {}

    constexpr Size operator*(float s) const { return {width * s, height * s}; }
    constexpr Size operator/(float s) const { return {width / s, height / s}; }
    constexpr bool operator==(const Size& s) const = default;

    float width = 0;
    float height = 0;
};

}
