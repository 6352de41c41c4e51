/*
 * Clips textured triangles against a polygon attached to a slot. clipStart computes the polygon's
 * world points and cuts it into triangular pieces; clipTriangles then intersects each input
 * triangle with each piece and gathers vertices, texture coordinates and indices in the clipped
 * arrays. Those arrays are replaced by the next clipTriangles call and emptied by clipEnd, so
 * results must be read before either. Only one clip is active at a time, until its end slot or an
 * explicit clipEnd.
 */
#include "spine/runtime/SkeletonClipping.h"

#include <algorithm>
#include <cmath>

#include "spine/runtime/ClippingAttachment.h"
#include "spine/runtime/Slot.h"

namespace spine {

namespace {

// Indices are 16-bit.
constexpr size_t kMaxClippedVertices = 65535;

float cross(float ax, float ay, float bx, float by)
{
    return ax * by - ay * bx;
}

}

// Returns the number of triangular pieces: a simple four-sided polygon gives 2. It returns 0 when
// a clip is already active, which then stays in force.
size_t SkeletonClipping::clipStart(Slot& slot, ClippingAttachment* attachment)
{
    if (clip || !attachment)
        return 0;
    clip = attachment;
    const size_t length = attachment->getWorldVerticesLength();
    std::vector<float> world(length);
    // Six floats are three points, the least that encloses an area; anything shorter leaves no
    // pieces.
    if (length >= 6)
        attachment->computeWorldVertices(slot, 0, length, world.data(), 0, 2);
    std::vector<Point> polygon;
    for (size_t i = 0; i + 1 < length; i += 2)
        polygon.push_back({world[i], world[i + 1]});
    triangulate(std::move(polygon));
    return pieces.size() / 3;
}

void SkeletonClipping::clipEnd(Slot& slot)
{
    // Other slots pass through here without effect, so this can be called after every slot.
    if (clip && clip->getEndSlot() == &slot.getData())
        clipEnd();
}

void SkeletonClipping::clipEnd()
{
    clip = nullptr;
    pieces.clear();
    clippedVertices.clear();
    clippedTriangles.clear();
    clippedUVs.clear();
}

// Ear clipping; a polygon that crosses itself keeps the ears found before it got stuck.
void SkeletonClipping::triangulate(std::vector<Point> polygon)
{
    pieces.clear();
    // Twice the signed area, summed in double to limit rounding. Its sign gives the winding, and
    // reversing a negative one puts the inside at positive cross products, which the ear test and
    // the clipping both assume.
    double area = 0;
    for (size_t i = 0; i < polygon.size(); ++i) {
        const Point& a = polygon[i];
        const Point& b = polygon[(i + 1) % polygon.size()];
        area += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
    }
    if (area < 0)
        std::reverse(polygon.begin(), polygon.end());
    auto isEar = [&](size_t previous, size_t current, size_t next) {
        const Point& a = polygon[previous];
        const Point& b = polygon[current];
        const Point& c = polygon[next];
        // Rejects corners that bend inwards or lie on a straight line.
        if (cross(b.x - a.x, b.y - a.y, c.x - b.x, c.y - b.y) <= 0)
            return false;
        for (size_t i = 0; i < polygon.size(); ++i) {
            if (i == previous || i == current || i == next)
                continue;
            const Point& p = polygon[i];
            // A point inside the candidate or on its border blocks it, since cutting there could
            // take in area outside the polygon.
            if (cross(b.x - a.x, b.y - a.y, p.x - a.x, p.y - a.y) >= 0 && cross(c.x - b.x, c.y - b.y, p.x - b.x, p.y - b.y) >= 0
                && cross(a.x - c.x, a.y - c.y, p.x - c.x, p.y - c.y) >= 0)
                return false;
        }
        return true;
    };
    // Each round removes one corner or gives up, so the loop ends. Five corners yield two ears
    // here plus the remaining triangle, three pieces in all.
    while (polygon.size() > 3) {
        bool found = false;
        for (size_t i = 0; i < polygon.size() && !found; ++i) {
            const size_t previous = (i + polygon.size() - 1) % polygon.size();
            const size_t next = (i + 1) % polygon.size();
            if (!isEar(previous, i, next))
                continue;
            // The corners are stored in polygon order, so every piece inherits the positive
            // winding.
            pieces.insert(pieces.end(), {polygon[previous], polygon[i], polygon[next]});
            polygon.erase(polygon.begin() + static_cast<long>(i));
            found = true;
        }
        if (!found)
            return;
    }
    if (polygon.size() == 3)
        pieces.insert(pieces.end(), polygon.begin(), polygon.end());
}

bool SkeletonClipping::clipTriangles(const float* vertices, const unsigned short* triangles, size_t indexCount, const float* uvs, size_t stride)
{
    clippedVertices.clear();
    clippedTriangles.clear();
    clippedUVs.clear();
    for (size_t i = 0; i + 2 < indexCount; i += 3) {
        Point triangle[3];
        Point uv[3];
        for (size_t k = 0; k < 3; ++k) {
            // Positions and texture coordinates share the index and stride, so both pointers must
            // address the same vertex layout. The clipped arrays are instead packed as pairs.
            const size_t index = triangles[i + k] * stride;
            triangle[k] = {vertices[index], vertices[index + 1]};
            uv[k] = {uvs[index], uvs[index + 1]};
        }
        clipTriangle(triangle, uv);
    }
    return !clippedTriangles.empty();
}

// Sutherland-Hodgman against each convex piece, texture coordinates from the triangle's barycentric
// coordinates, each result fanned into triangles.
void SkeletonClipping::clipTriangle(const Point (&triangle)[3], const Point (&uv)[3])
{
    const Point& p0 = triangle[0];
    const float e1x = triangle[1].x - p0.x, e1y = triangle[1].y - p0.y;
    const float e2x = triangle[2].x - p0.x, e2y = triangle[2].y - p0.y;
    const float determinant = cross(e1x, e1y, e2x, e2y);
    // A triangle without area would make the barycentric division below divide by zero.
    if (determinant == 0)
        return;
    for (size_t piece = 0; piece < pieces.size(); piece += 3) {
        // Every piece starts again from the whole triangle; parts falling in different pieces are
        // emitted separately.
        output.assign(std::begin(triangle), std::end(triangle));
        for (size_t edge = 0; edge < 3 && !output.empty(); ++edge) {
            const Point& a = pieces[piece + edge];
            const Point& b = pieces[piece + (edge + 1) % 3];
            const float ex = b.x - a.x, ey = b.y - a.y;
            scratch.clear();
            for (size_t k = 0; k < output.size(); ++k) {
                const Point& from = output[k];
                const Point& to = output[(k + 1) % output.size()];
                // Positive on the inner side of the edge, zero on it; points on the edge count as
                // inside.
                const float side1 = cross(ex, ey, from.x - a.x, from.y - a.y);
                const float side2 = cross(ex, ey, to.x - a.x, to.y - a.y);
                if (side1 >= 0)
                    scratch.push_back(from);
                if ((side1 >= 0) != (side2 >= 0)) {
                    // The sides differ in sign, so the divisor cannot be zero. Sides 2 and -6 give
                    // t = 2 / 8 = 0.25, a quarter of the way along.
                    const float t = side1 / (side1 - side2);
                    scratch.push_back({from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
                }
            }
            // The result of this edge becomes the input of the next.
            output.swap(scratch);
        }
        // Skips only this piece's result when too few corners remain or the vertex limit would be
        // passed; later, smaller results may still fit.
        if (output.size() < 3 || clippedVertices.size() / 2 + output.size() > kMaxClippedVertices)
            continue;
        const auto base = static_cast<unsigned short>(clippedVertices.size() / 2);
        for (const Point& p : output) {
            // s and t satisfy p = p0 + s * e1 + t * e2, so the same weights applied to the texture
            // corners give the coordinates at p.
            const float s = cross(p.x - p0.x, p.y - p0.y, e2x, e2y) / determinant;
            const float t = cross(e1x, e1y, p.x - p0.x, p.y - p0.y) / determinant;
            clippedVertices.add(p.x);
            clippedVertices.add(p.y);
            clippedUVs.add(uv[0].x + (uv[1].x - uv[0].x) * s + (uv[2].x - uv[0].x) * t);
            clippedUVs.add(uv[0].y + (uv[1].y - uv[0].y) * s + (uv[2].y - uv[0].y) * t);
        }
        // The clipped shape is convex, so a fan from its first corner covers it: five corners give
        // (0, 1, 2), (0, 2, 3) and (0, 3, 4), each shifted by `base`.
        for (size_t k = 1; k + 1 < output.size(); ++k) {
            clippedTriangles.add(base);
            clippedTriangles.add(static_cast<unsigned short>(base + k));
            clippedTriangles.add(static_cast<unsigned short>(base + k + 1));
        }
    }
}

}
