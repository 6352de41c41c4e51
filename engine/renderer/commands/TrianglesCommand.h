#pragma once

#include <cstdint>

#include "base/TexturedVertex.h"
#include "renderer/BlendFunc.h"
#include "renderer/commands/RenderCommand.h"

namespace ax {

class Texture2D;

namespace backend {
class TextureBackend;
}

// Textured triangles that the renderer merges with neighbours of the same material into one draw.
// The program state is set in the pipeline descriptor before init.
class TrianglesCommand : public RenderCommand {
public:
    // The arrays stay the caller's and must live until the frame is rendered.
    struct Triangles {
        TexturedVertex* verts = nullptr;
        uint16_t* indices = nullptr;
        uint32_t vertCount = 0;
        uint32_t indexCount = 0;
    };

    // What one batch can stage; larger triangle sets are refused.
    static constexpr uint32_t kMaxVertices = 65536;
    static constexpr uint32_t kMaxIndices = 98304;

    TrianglesCommand() : RenderCommand(Type::TRIANGLES_COMMAND) {}

    // The texture is not null.
    void init(float globalOrder, Texture2D* texture, const BlendFunc& blend, const Triangles& triangles,
              const Mat4& modelViewTransform, uint32_t flags);
    // The order and material of init alone, for a caller that hands its vertices to the renderer
    // itself (Renderer::addQuad); the triangles and the transform keep what they held.
    void initMaterial(float globalOrder, Texture2D* texture, const BlendFunc& blend, uint32_t flags);
    // A command of the renderer's own over vertices already in view space: it takes the other's
    // order, pipeline and material, and draws the triangles untransformed.
    void initAsRunOf(const TrianglesCommand& other, const Triangles& newTriangles);
    // Appends to the triangles of a run: the arrays already hold what the counts grow by.
    void growRun(uint32_t vertexCount, uint32_t indexCount)
    {
        triangles.vertCount += vertexCount;
        triangles.indexCount += indexCount;
    }
    // True for a run and under an identity transform: the vertices are staged as they are.
    bool isInViewSpace() const { return inViewSpace; }

    uint32_t getMaterialID() const { return materialID; }
    const Triangles& getTriangles() const { return triangles; }
    const TexturedVertex* getVertices() const { return triangles.verts; }
    const uint16_t* getIndices() const { return triangles.indices; }
    uint32_t getVertexCount() const { return triangles.vertCount; }
    uint32_t getIndexCount() const { return triangles.indexCount; }
    const BlendFunc& getBlendType() const { return blendType; }

protected:
    // Pools that move their storage point their commands at the new place through this.
    Triangles triangles;

private:
    void storeTriangles(const Triangles& newTriangles);
    void generateMaterialID();

    void updateMaterial(Texture2D* texture, const BlendFunc& blend);

    uint32_t materialID = 0;
    bool inViewSpace = false;
    BlendFunc blendType = BlendFunc::DISABLE;
    uint64_t programStateBatchId = 0;
    backend::TextureBackend* texture = nullptr;
};

}
