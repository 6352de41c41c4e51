/*
 * Turns runs of masked quads into triangle commands with four vertices and up to six indices per
 * quad. init draws with an index array shared by the whole process, while initWithIndices draws
 * with the caller's array and leaves the shared one alone. The constructor and destructor count
 * the live commands, and the shared array is freed when that count falls to zero.
 */
#include "render/MaskedQuadCommand.h"

#include <algorithm>
#include <memory>

#include "base/Log.h"
#include "renderer/TextureAtlas.h"

namespace kelvor {

namespace {

constexpr int32_t kFirstSharedIndices = 2048;

std::unique_ptr<uint16_t[]> sharedIndices;
int32_t sharedIndexCapacity = -1;
int64_t liveCommands = 0;


}

MaskedQuadCommand::MaskedQuadCommand()
{
    ++liveCommands;
}

MaskedQuadCommand::~MaskedQuadCommand()
{
    if (--liveCommands > 0)
        return;
    sharedIndices.reset();
    // Marks the array as absent, so the next reservation starts again from at least
    // kFirstSharedIndices.
    sharedIndexCapacity = -1;
}

void MaskedQuadCommand::reserveSharedIndices(int64_t needed)
{
    if (sharedIndexCapacity < 0)
        needed = std::max<int64_t>(needed, kFirstSharedIndices);
    if (needed <= sharedIndexCapacity)
        return;
    if (needed > kMaxSharedIndices)
        ax::logWarn("{}[MaskedQuadCommand] Cannot increase index capacity any further!\n");
    if (sharedIndexCapacity == kMaxSharedIndices)
        return;
    // The extra quarter spares a reallocation at each small rise: a first small request becomes
    // 2048 * 5 / 4 = 2560 indices, enough for 426 quads. Replacing the array frees the former one,
    // so pointers from getSharedIndices are valid only until the next growth.
    const auto capacity = int32_t(std::min<int64_t>(needed * 5 / 4, kMaxSharedIndices));
    sharedIndices = std::make_unique<uint16_t[]>(size_t(capacity));
    sharedIndexCapacity = capacity;
    // Quads past the most a command holds wrap; no command addresses them.
    ax::TextureAtlas::writeQuadIndices(sharedIndices.get(), size_t(capacity / 6));
}

int32_t MaskedQuadCommand::getSharedIndexCapacity()
{
    return sharedIndexCapacity;
}

const uint16_t* MaskedQuadCommand::getSharedIndices()
{
    return sharedIndices.get();
}

int64_t MaskedQuadCommand::getLiveCommands()
{
    return liveCommands;
}

bool MaskedQuadCommand::init(float globalOrder, ax::Texture2D* texture, ax::Texture2D* maskTexture,
                             const ax::BlendFunc& blendFunc, const MaskedQuad* quads, int64_t quadCount,
                             const ax::Mat4& modelView, uint32_t flags)
{
    quadCount = std::clamp<int64_t>(quadCount, 0, kMaxQuads);
    // Must come before sharedIndices is read, since growth replaces the array. The clamp keeps the
    // request to 6 * 16384 = 98304 indices, below kMaxSharedIndices.
    reserveSharedIndices(6 * quadCount);
    Triangles triangles;
    triangles.verts = reinterpret_cast<const MaskedVertex*>(quads);
    triangles.indices = sharedIndices.get();
    triangles.vertCount = int32_t(4 * quadCount);
    triangles.indexCount = int32_t(6 * quadCount);
    return MaskedTrianglesCommand::init(globalOrder, texture, maskTexture, blendFunc, triangles, modelView, flags);
}

bool MaskedQuadCommand::initWithIndices(float globalOrder, ax::Texture2D* texture, ax::Texture2D* maskTexture,
                                        const ax::BlendFunc& blendFunc, const MaskedQuad* quads, int64_t quadCount,
                                        const uint16_t* indices, int32_t indexCount, const ax::Mat4& modelView,
                                        uint32_t flags)
{
    quadCount = std::clamp<int64_t>(quadCount, 0, kMaxQuads);
    Triangles triangles;
    triangles.verts = reinterpret_cast<const MaskedVertex*>(quads);
    triangles.indices = indices;
    triangles.vertCount = int32_t(4 * quadCount);
    // Two quads allow at most 12 indices. Only their number is limited here; the caller keeps
    // their values below vertCount.
    triangles.indexCount = std::clamp<int32_t>(indexCount, 0, int32_t(6 * quadCount));
    return MaskedTrianglesCommand::init(globalOrder, texture, maskTexture, blendFunc, triangles, modelView, flags);
}

}
