#pragma once

namespace ax {

class Mat4;

// Maps (x, y) to (a·x + c·y + tx, b·x + d·y + ty).
struct AffineTransform {
    static AffineTransform make(float a, float b, float c, float d, float tx, float ty);
    // t1 applied first, then t2.
    static AffineTransform concat(const AffineTransform& t1, const AffineTransform& t2);
    // A singular transform is returned unchanged.
    static AffineTransform invert(const AffineTransform& t);
    static AffineTransform rotate(const AffineTransform& t, float angle);
    static AffineTransform scale(const AffineTransform& t, float sx, float sy);
    static AffineTransform translate(const AffineTransform& t, float x, float y);
    static AffineTransform fromMat4(const Mat4& m);

    constexpr bool operator==(const AffineTransform& t) const = default;

    float a = 1;
    float b = 0;
    float c = 0;
    float d = 1;
    float tx = 0;
    float ty = 0;

    static const AffineTransform IDENTITY;
};

inline constexpr AffineTransform AffineTransform::IDENTITY{};

}
