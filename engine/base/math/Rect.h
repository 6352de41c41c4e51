/*
 * Describes an axis-aligned rectangle as an origin corner plus a size, and declares the hit tests,
 * union and transforms on it. The size may be negative, and nothing here normalizes it.
 */
#pragma once

#include "base/math/Size.h"
#include "base/math/Vec2.h"

namespace ax {

struct AffineTransform;
class Mat4;

struct Rect {
    constexpr Rect() = default;
    constexpr Rect(float x, float y, float width, float height) : origin(x, y), size(width, height) {}
    constexpr Rect(const Vec2& origin, const Size& size) : origin(origin), size(size) {}

    // The min and max getters do not sort: origin.x 10 with width -4 gives a getMaxX of 6, below
    // getMinX, and containsPoint then accepts no point.
    float getMinX() const { return origin.x; }
    float getMaxX() const { return origin.x + size.width; }
    float getMinY() const { return origin.y; }
    float getMaxY() const { return origin.y + size.height; }

    // Edges inclusive.
    bool containsPoint(const Vec2& point) const;
    bool intersectsCircle(const Vec2& center, float radius) const;
    // Negative spans count from their far edge.
    Rect unionWithRect(const Rect& rect) const;

    // Bounding boxes of the transformed corners.
    static Rect applyAffineTransform(const Rect& rect, const AffineTransform& transform);
    static Rect applyTransform(const Rect& rect, const Mat4& transform);

    constexpr bool operator==(const Rect& r) const = default;

    Vec2 origin;
    Size size;
};

}
