/*
 * Prepares triangles so that the renderer can tell by one number whether neighbours may be merged.
 * init stores the order, checks the geometry and then derives the material id from the texture,
 * program state and blend function. The id is recomputed only when one of these changes, which
 * keeps repeated init calls cheap. Runs skip all of this and copy the result from an existing
 * command.
 */
#include "renderer/commands/TrianglesCommand.h"

#include <cstring>

#include <xxhash.h>

#include "base/Log.h"
#include "renderer/Texture2D.h"
#include "renderer/backend/ProgramState.h"

namespace ax {

void TrianglesCommand::init(float order, Texture2D* newTexture, const BlendFunc& blend,
                            const Triangles& newTriangles, const Mat4& modelViewTransform, uint32_t flags)
{
    RenderCommand::init(order, modelViewTransform, flags);
    storeTriangles(newTriangles);
    modelView = modelViewTransform;
    // Under an identity transform the vertices need no transforming when they are staged.
    inViewSpace = modelView.isIdentity();
    updateMaterial(newTexture, blend);
}

void TrianglesCommand::initMaterial(float order, Texture2D* newTexture, const BlendFunc& blend, uint32_t flags)
{
    // The stored transform is used for the depth, so it has to be current if the command is 3D.
    RenderCommand::init(order, modelView, flags);
    updateMaterial(newTexture, blend);
}

void TrianglesCommand::initAsRunOf(const TrianglesCommand& other, const Triangles& newTriangles)
{
    globalOrder = other.globalOrder;
    transparent = other.transparent;
    threeD = other.threeD;
    depth = other.depth;
    wireframe = other.wireframe;
    skipBatching = other.skipBatching;
    pipelineDescriptor = other.pipelineDescriptor;
    materialID = other.materialID;
    blendType = other.blendType;
    programStateBatchId = other.programStateBatchId;
    texture = other.texture;
    triangles = newTriangles;
    // The vertices of a run are already transformed; keeping the other's matrix would apply it
    // twice.
    modelView = Mat4();
    inViewSpace = true;
}

void TrianglesCommand::updateMaterial(Texture2D* newTexture, const BlendFunc& blend)
{
    const backend::ProgramState* state = pipelineDescriptor.programState;
    // Without a program state the id is all ones, and the command is kept out of batching below.
    const uint64_t batchId = state ? state->getBatchId() : ~uint64_t(0);
    backend::TextureBackend* gpuTexture = newTexture ? newTexture->getBackendTexture() : nullptr;
    // Texture, state and blend are as before, so the descriptor, batching flag and id still hold.
    if (batchId == programStateBatchId && gpuTexture == texture && blend == blendType)
        return;

    programStateBatchId = batchId;
    texture = gpuTexture;
    blendType = blend;
    backend::BlendDescriptor& descriptor = pipelineDescriptor.blendDescriptor;
    descriptor.blendEnabled = true;
    descriptor.sourceRGBBlendFactor = blend.src;
    descriptor.sourceAlphaBlendFactor = blend.src;
    descriptor.destinationRGBBlendFactor = blend.dst;
    descriptor.destinationAlphaBlendFactor = blend.dst;

    // Re-evaluated on every change, so a state that became batchable batches again.
    skipBatching = !(state && state->isBatchable());
    // A command that skips batching keeps its previous id, so ids are only comparable between
    // commands that batch.
    if (!skipBatching)
        generateMaterialID();
}

void TrianglesCommand::storeTriangles(const Triangles& newTriangles)
{
    triangles = newTriangles;
    if (triangles.vertCount > kMaxVertices || triangles.indexCount > kMaxIndices) {
        logError("{}[TrianglesCommand] {} vertices and {} indices exceed one batch of {} and {}; nothing is drawn\n",
                 triangles.vertCount, triangles.indexCount, kMaxVertices, kMaxIndices);
        // Zero counts turn the command into an empty draw, although the array pointers stay set.
        triangles.vertCount = 0;
        triangles.indexCount = 0;
        return;
    }
    if (triangles.indexCount % 3 != 0) {
        // Integer division drops the incomplete triangle: 100 indices become 99.
        const uint32_t trimmed = triangles.indexCount / 3 * 3;
        logError("{}Resize indexCount from {} to {}, size must be multiple times of 3\n", triangles.indexCount,
                 trimmed);
        triangles.indexCount = trimmed;
    }
}

void TrianglesCommand::generateMaterialID()
{
    struct {
        void* texture;
        uint64_t batchId;
        uint32_t src;
        uint32_t dst;
    } key{};
    // With 64-bit pointers the fields take 8 + 8 + 4 + 4 bytes, so no padding gets into the hash.
    static_assert(sizeof(key) == 24);
    key.texture = texture;
    key.batchId = programStateBatchId;
    key.src = uint32_t(blendType.src);
    key.dst = uint32_t(blendType.dst);
    materialID = XXH32(&key, sizeof(key), 0);
}

}
