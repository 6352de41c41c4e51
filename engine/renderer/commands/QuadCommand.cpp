/*
 * Points quads at a static index array instead of building indices for each command. As every quad
 * uses the same index pattern, a larger array serves smaller commands too. init makes sure the
 * array is long enough, then passes the quads on as plain triangles. An outgrown array is kept by
 * the command that replaced it and freed with that command.
 */
#include "renderer/commands/QuadCommand.h"

#include <algorithm>

#include "base/Log.h"
#include "renderer/TextureAtlas.h"

namespace ax {

namespace {

uint16_t* sharedIndices = nullptr;
int32_t sharedIndicesCapacity = -1;

// The first array is sized for a typical frame's batches at once.
constexpr int32_t kFirstSharedIndices = 2048;


}

QuadCommand::~QuadCommand()
{
    for (uint16_t* indices : retiredIndices)
        delete[] indices;
}

void QuadCommand::init(float order, Texture2D* texture, const BlendFunc& blend, TexturedQuad* quads,
                       size_t quadCount, const Mat4& modelViewTransform, uint32_t flags)
{
    if (quadCount > kMaxQuads) {
        logError("{}[QuadCommand] {} quads exceed the {} one command can draw; the rest is dropped\n", quadCount,
                 kMaxQuads);
        quadCount = kMaxQuads;
    }
    const auto needed = int32_t(quadCount * 6);
    // After a purge the shared array is gone even though this command's size says it fits.
    if (indexSize < needed || sharedIndicesCapacity < needed)
        reserveIndices(needed);

    Triangles triangles;
    // A quad is read as four consecutive vertices, hence the factor of 4 below.
    triangles.verts = reinterpret_cast<TexturedVertex*>(quads);
    triangles.indices = sharedIndices;
    triangles.vertCount = uint32_t(quadCount * 4);
    triangles.indexCount = uint32_t(needed);
    TrianglesCommand::init(order, texture, blend, triangles, modelViewTransform, flags);
}

void QuadCommand::reserveIndices(int32_t needed)
{
    int32_t target = needed;
    if (sharedIndicesCapacity == -1)
        target = std::max(target, kFirstSharedIndices);
    // Another command may have grown the array already; then only this command's own size is
    // updated.
    if (target > sharedIndicesCapacity) {
        if (sharedIndices)
            retiredIndices.push_back(sharedIndices);
        // A quarter is added as headroom: a first request for 60 indices is raised to 2048 and
        // allocates 2560, enough for 426 quads. A request for 60000 would give 75000 and is capped
        // at 65536.
        sharedIndicesCapacity = std::min(int32_t(float(target) * 1.25f), kMaxSharedIndices);
        sharedIndices = new uint16_t[size_t(sharedIndicesCapacity)];
        TextureAtlas::writeQuadIndices(sharedIndices, size_t(sharedIndicesCapacity / 6));
        target = sharedIndicesCapacity;
    }
    indexSize = target;
}

void QuadCommand::releaseSharedIndices()
{
    delete[] sharedIndices;
    sharedIndices = nullptr;
    // Back to -1, so the next reservation starts from the first size again.
    sharedIndicesCapacity = -1;
}

int32_t QuadCommand::getSharedIndicesCapacity()
{
    return sharedIndicesCapacity;
}

}
