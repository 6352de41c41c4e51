#pragma once

namespace ax {

class Mat4;

struct Quaternion {
    constexpr Quaternion() = default;
    constexpr Quaternion(float x, float y, float z, float w) : x(x), y(y), z(z), w(w) {}

    void normalize();
    // The rotation part of m; out stays as it was when m has a degenerate axis.
    static void fromMatrix(const Mat4& m, Quaternion* out);

    constexpr bool operator==(const Quaternion& q) const = default;

    float x = 0;
    float y = 0;
    float z = 0;
    float w = 1;

    static const Quaternion IDENTITY;
};

inline constexpr Quaternion Quaternion::IDENTITY{};

}
