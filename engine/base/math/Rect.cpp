/*
 * Answers hit tests on axis-aligned rectangles and builds the rectangles that enclose others. The
 * union sorts each span first, so it accepts negative sizes. The two transform functions share one
 * path: they map the four corners, then boundingRect reduces them to the smallest upright box.
 */
#include "base/math/Rect.h"

#include <algorithm>
#include <cmath>

#include "base/math/AffineTransform.h"
#include "base/math/Mat4.h"
#include "base/math/Vec3.h"

namespace ax {

namespace {

struct Span {
    float low;
    float high;
};

// A negative length runs backwards from start, so the ends are swapped: start 5 with length -10
// gives -5 to 5.
Span orderedSpan(float start, float length)
{
    return length < 0 ? Span{start + length, start} : Span{start, start + length};
}

// The products are summed in double and narrowed once at the end, which keeps rounding error down
// for large coordinates.
Vec2 transformCorner(const AffineTransform& t, float x, float y)
{
    const double px = double(t.a) * x + double(t.c) * y + t.tx;
    const double py = double(t.b) * x + double(t.d) * y + t.ty;
    return {float(px), float(py)};
}

Rect boundingRect(const Vec2 (&corners)[4])
{
    // Seeded from a real corner, not from zero, so a box far from the origin is not stretched to
    // reach it.
    float minX = corners[0].x, maxX = corners[0].x;
    float minY = corners[0].y, maxY = corners[0].y;
    for (const Vec2& p : corners) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

}

bool Rect::containsPoint(const Vec2& point) const
{
    return point.x >= getMinX() && point.x <= getMaxX() && point.y >= getMinY() && point.y <= getMaxY();
}

// Works on the centre distances folded into one quadrant. For a 10 by 10 rect at the origin and a
// circle at (13, 14) with radius 5, dx is 8 and dy is 9. That leaves 3 and 4 beyond the half
// sizes, and 9 + 16 <= 25 counts as touching.
bool Rect::intersectsCircle(const Vec2& center, float radius) const
{
    const float hw = size.width / 2;
    const float hh = size.height / 2;
    const float dx = std::fabs(center.x - (origin.x + hw));
    const float dy = std::fabs(center.y - (origin.y + hh));
    if (dx > hw + radius || dy > hh + radius)
        return false;
    // The centre lies level with a side, so the test above has already settled it; past this point
    // only the corner distance matters.
    if (dx <= hw || dy <= hh)
        return true;
    const float cx = dx - hw;
    const float cy = dy - hh;
    return cx * cx + cy * cy <= radius * radius;
}

Rect Rect::unionWithRect(const Rect& rect) const
{
    const Span ownX = orderedSpan(origin.x, size.width);
    const Span ownY = orderedSpan(origin.y, size.height);
    const Span otherX = orderedSpan(rect.origin.x, rect.size.width);
    const Span otherY = orderedSpan(rect.origin.y, rect.size.height);
    const float left = std::min(ownX.low, otherX.low);
    const float bottom = std::min(ownY.low, otherY.low);
    const float right = std::max(ownX.high, otherX.high);
    const float top = std::max(ownY.high, otherY.high);
    return {left, bottom, right - left, top - bottom};
}

Rect Rect::applyAffineTransform(const Rect& rect, const AffineTransform& transform)
{
    const float x = rect.getMinX(), y = rect.getMinY();
    const float right = rect.getMaxX(), top = rect.getMaxY();
    // All four corners are needed, since a rotation or skew can make any of them the extreme one.
    const Vec2 corners[4] = {
        transformCorner(transform, x, y),
        transformCorner(transform, right, y),
        transformCorner(transform, x, top),
        transformCorner(transform, right, top),
    };
    return boundingRect(corners);
}

Rect Rect::applyTransform(const Rect& rect, const Mat4& transform)
{
    const float x = rect.getMinX(), y = rect.getMinY();
    const float right = rect.getMaxX(), top = rect.getMaxY();
    const float xs[4] = {x, right, x, right};
    const float ys[4] = {y, y, top, top};
    Vec2 corners[4];
    for (int i = 0; i < 4; ++i) {
        Vec3 p;
        // The rect lies in the z = 0 plane, and w = 1 lets the matrix translation take effect.
        transform.transformVector(xs[i], ys[i], 0.0f, 1.0f, &p);
        corners[i] = {p.x, p.y};
    }
    return boundingRect(corners);
}

}
