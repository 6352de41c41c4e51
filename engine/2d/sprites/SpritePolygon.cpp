/*
 * Keeps the vertex and index arrays of a mesh together with a flag that says whether to delete
 * them. Every way of replacing the mesh first calls releaseData, which acts on the old flag, and
 * then sets the flag for the new arrays.
 */
#include "2d/sprites/SpritePolygon.h"

#include <algorithm>

namespace ax {

namespace {
// Two triangles, 0-1-2 and 3-2-1, which share the edge between vertices 1 and 2.
uint16_t quadIndices[6] = {0, 1, 2, 3, 2, 1};
}

SpritePolygon::~SpritePolygon()
{
    releaseData();
}

SpritePolygon& SpritePolygon::operator=(const SpritePolygon& other)
{
    // Without this check, self-assignment would delete the arrays it is about to copy.
    if (this == &other)
        return *this;
    releaseData();
    fileName = other.fileName;
    rect = other.rect;
    const auto& source = other.triangles;
    triangles.vertCount = source.vertCount;
    triangles.indexCount = source.indexCount;
    triangles.verts = source.vertCount ? new TexturedVertex[source.vertCount] : nullptr;
    triangles.indices = source.indexCount ? new uint16_t[source.indexCount] : nullptr;
    if (source.vertCount)
        std::copy_n(source.verts, source.vertCount, triangles.verts);
    if (source.indexCount)
        std::copy_n(source.indices, source.indexCount, triangles.indices);
    owns = true;
    return *this;
}

void SpritePolygon::setQuad(TexturedQuad* quad)
{
    releaseData();
    // The quad is read as four consecutive vertices starting at tl.
    triangles.verts = &quad->tl;
    triangles.vertCount = 4;
    triangles.indices = quadIndices;
    triangles.indexCount = 6;
    owns = false;
}

void SpritePolygon::setTriangles(const TrianglesCommand::Triangles& newTriangles)
{
    releaseData();
    triangles = newTriangles;
    owns = false;
}

void SpritePolygon::adoptTriangles(TexturedVertex* verts, uint32_t vertCount, uint16_t* indices,
                                   uint32_t indexCount)
{
    releaseData();
    triangles = {verts, indices, vertCount, indexCount};
    owns = true;
}

void SpritePolygon::releaseData()
{
    if (owns) {
        delete[] triangles.verts;
        delete[] triangles.indices;
    }
    triangles = {};
}

}
