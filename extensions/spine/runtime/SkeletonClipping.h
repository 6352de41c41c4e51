#pragma once

#include <vector>

#include "spine/runtime/SpineObject.h"
#include "spine/runtime/Vector.h"

namespace spine {

class ClippingAttachment;
class Slot;

// Clips triangles to the polygon of a clipping attachment, from the clip's slot up to its end slot.
// The polygon is cut into triangles once per clip, and each triangle drawn is clipped against each of
// them, so concave polygons work too.
class SkeletonClipping : public SpineObject {
public:
    // Starts clipping with the attachment on that slot, unless clipping already; the number of convex
    // pieces the polygon was cut into.
    size_t clipStart(Slot& slot, ClippingAttachment* clip);
    // Ends clipping when the slot is the clip's end slot.
    void clipEnd(Slot& slot);
    void clipEnd();
    bool isClipping() const { return clip != nullptr; }

    // Clips `indexCount` indices' worth of triangles. Vertex i's position is vertices[i * stride] and
    // [i * stride + 1], its texture coordinates uvs[i * stride] and [i * stride + 1]. The result, with
    // texture coordinates interpolated, replaces the clipped lists; false when nothing is left.
    bool clipTriangles(const float* vertices, const unsigned short* triangles, size_t indexCount, const float* uvs, size_t stride);

    Vector<float>& getClippedVertices() { return clippedVertices; }
    Vector<unsigned short>& getClippedTriangles() { return clippedTriangles; }
    Vector<float>& getClippedUVs() { return clippedUVs; }

private:
    struct Point {
        float x, y;
    };

    void triangulate(std::vector<Point> polygon);
    void clipTriangle(const Point (&triangle)[3], const Point (&uv)[3]);

    ClippingAttachment* clip = nullptr;
    // Convex pieces of the clipping polygon, three counter-clockwise corners each.
    std::vector<Point> pieces;
    std::vector<Point> scratch;
    std::vector<Point> output;
    Vector<float> clippedVertices;
    Vector<unsigned short> clippedTriangles;
    Vector<float> clippedUVs;
};

}
