/*
 * Defines a 3D float vector with inline arithmetic and out-of-line length, normalization and cross
 * product. Equality is exact per component, so results of rounding arithmetic may differ where the
 * maths agrees.
 */
#pragma once

namespace ax {

struct Vec3 {
    constexpr Vec3() = default;
    constexpr Vec3(float x, float y, float z) : x(x), y(y), z(z) {}

    float dot(const Vec3& v) const { return x * v.x + y * v.y + z * v.z; }
    float length() const;
    void normalize();
    Vec3 getNormalized() const;

    /* Order matters: swapping p and q flips the sign. The x axis crossed with the y axis gives (0,
       0, 1). dst must not be null. */
    static void cross(const Vec3& p, const Vec3& q, Vec3* dst);
    static void subtract(const Vec3& p, const Vec3& q, Vec3* dst);

    constexpr Vec3 operator+(const Vec3& v) const { return {x + v.x, y + v.y, z + v.z}; }
    constexpr Vec3 operator-(const Vec3& v) const { return {x - v.x, y - v.y, z - v.z}; }
    constexpr Vec3 operator-() const { return {-x, -y, -z}; }
    constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr Vec3& operator+=(const Vec3& v) { x += v.x; y += v.y; z += v.z; return *this; }
    constexpr Vec3& operator-=(const Vec3& v) { x -= v.x; y -= v.y; z -= v.z; return *this; }
    constexpr bool operator==(const Vec3& v) const = default;

    float x = 0;
    float y = 0;
    float z = 0;
};

}
