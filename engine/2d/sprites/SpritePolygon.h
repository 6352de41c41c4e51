#pragma once

#include <string>

#include "base/math/Rect.h"
#include "base/TexturedVertex.h"
#include "renderer/commands/TrianglesCommand.h"

namespace ax {

// A triangle mesh over an image: either arrays it owns (a deep copy, a sheet's polygon) or arrays it
// only points at (a quad, a caller's triangles).
class SpritePolygon {
public:
    SpritePolygon() = default;
    SpritePolygon(const SpritePolygon& other) { *this = other; }
    ~SpritePolygon();

    // Deep copy: the result always owns its arrays.
    SpritePolygon& operator=(const SpritePolygon& other);

    // Points at the quad's vertices and the shared quad indices; the quad must outlive the use.
    void setQuad(TexturedQuad* quad);
    // Adopts the pointers without owning them.
    void setTriangles(const TrianglesCommand::Triangles& newTriangles);
    // Takes ownership of arrays allocated with new[].
    void adoptTriangles(TexturedVertex* verts, uint32_t vertCount, uint16_t* indices, uint32_t indexCount);

    const TrianglesCommand::Triangles& getTriangles() const { return triangles; }
    uint32_t getVertCount() const { return triangles.vertCount; }
    bool ownsData() const { return owns; }

    Rect rect;
    std::string fileName;

private:
    void releaseData();

    TrianglesCommand::Triangles triangles;
    bool owns = true;
};

}
