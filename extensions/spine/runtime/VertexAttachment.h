#pragma once

#include <cstddef>

#include "spine/runtime/Attachment.h"
#include "spine/runtime/Vector.h"

namespace spine {

class Slot;

// An attachment made of vertices. Unweighted vertices are x, y pairs in the slot bone's space.
// Weighted ones list, per vertex, a bone count followed by that many bone indices in `bones`, and for
// each of them x, y and weight in `vertices`.
class VertexAttachment : public Attachment {
public:
    using Attachment::Attachment;

    Vector<int>& getBones() { return bones; }
    Vector<float>& getVertices() { return vertices; }
    size_t getWorldVerticesLength() const { return worldVerticesLength; }
    void setWorldVerticesLength(size_t value) { worldVerticesLength = value; }

    // Writes the world positions of the floats [start, start + count) of the world vertices (two per
    // vertex) to out, from out[offset], one x, y pair every `stride` floats.
    void computeWorldVertices(Slot& slot, size_t start, size_t count, float* out, size_t offset, size_t stride = 2) const;
    void computeWorldVertices(Slot& slot, float* out) const { computeWorldVertices(slot, 0, worldVerticesLength, out, 0, 2); }

private:
    Vector<int> bones;
    Vector<float> vertices;
    size_t worldVerticesLength = 0;
};

}
