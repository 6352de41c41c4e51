#pragma once

namespace ax {

// A point or 2D vector in 32-bit floats.
struct Vec2 {
    constexpr Vec2() = default;
    constexpr Vec2(float x, float y) : x(x), y(y) {}

    float dot(const Vec2& v) const { return x * v.x + y * v.y; }
    float length() const;
    void normalize();
    Vec2 getNormalized() const;

    // Counter-clockwise about the pivot, angle in radians.
    Vec2 rotateByAngle(const Vec2& pivot, float angle) const;

    // True unless a segment is degenerate or the lines are parallel; the lines meet at
    // A + S·(B − A) = C + T·(D − C). Whether the segments themselves meet is the caller's test.
    static bool isLineIntersect(const Vec2& A, const Vec2& B, const Vec2& C, const Vec2& D, float* S = nullptr, float* T = nullptr);

    constexpr Vec2 operator+(const Vec2& v) const { return {x + v.x, y + v.y}; }
    constexpr Vec2 operator-(const Vec2& v) const { return {x - v.x, y - v.y}; }
    constexpr Vec2 operator-() const { return {-x, -y}; }
    constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
    constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
    constexpr Vec2& operator+=(const Vec2& v) { x += v.x; y += v.y; return *this; }
    constexpr Vec2& operator-=(const Vec2& v) { x -= v.x; y -= v.y; return *this; }
    constexpr Vec2& operator*=(float s) { x *= s; y *= s; return *this; }
    constexpr bool operator==(const Vec2& v) const = default;

    float x = 0;
    float y = 0;
};

constexpr Vec2 operator*(float s, const Vec2& v) { return v * s; }

}
