#pragma once

#include <cstdint>

#include "base/Color.h"
#include "base/math/Mat4.h"
#include "base/math/Vec3.h"
#include "base/TexturedVertex.h"
#include "renderer/BlendFunc.h"
#include "renderer/commands/CustomCommand.h"
#include "renderer/backend/Types.h"

namespace ax {
class Renderer;
class Texture2D;
namespace backend {
class ProgramState;
class TextureBackend;
}
}

namespace spine {

// A skeleton vertex with a second, dark tint colour; 28 bytes.
struct TwoColorVertex {
    ax::Vec3 position;
    ax::Color4B color;
    ax::Color4B color2;
    ax::Tex2F texCoord;
};
static_assert(sizeof(TwoColorVertex) == 28);

// Two-colour triangles drawn on their own from GPU buffers of the command's own; the data is copied
// when the command is set up, so the caller's arrays may change afterwards.
class TwoColorTrianglesCommand : public ax::CustomCommand {
public:
    struct Triangles {
        TwoColorVertex* verts = nullptr;
        uint16_t* indices = nullptr;
        uint32_t vertCount = 0;
        uint32_t indexCount = 0;
    };

    TwoColorTrianglesCommand();
    ~TwoColorTrianglesCommand() override;

    // The next set-up makes the shared two-colour program state again.
    static void releaseSharedProgramState();

    // Without a program state the command draws with a clone of the shared two-colour state.
    void init(float globalOrder, ax::Texture2D* texture, ax::backend::ProgramState* programState,
              const ax::BlendFunc& blendFunc, const Triangles& triangles, const ax::Mat4& transform, uint32_t flags);
    void updateVertexAndIndexBuffer(ax::Renderer* renderer, const TwoColorVertex* vertices, uint32_t vertexCount,
                                    const uint16_t* indices, uint32_t indexCount);

    const Triangles& getTriangles() const { return triangles; }
    const ax::BlendFunc& getBlendType() const { return blendType; }
    ax::backend::ProgramState* getProgramState() const { return programState; }
    const ax::Mat4& getModelViewTransform() const { return modelViewTransform; }

private:
    void initProgramState(ax::backend::ProgramState* given);
    static void updateLocations(ax::backend::ProgramState* state);

    ax::backend::TextureBackend* texture = nullptr;
    ax::backend::ProgramState* programState = nullptr;
    ax::backend::UniformLocation matrixLocation;
    ax::backend::UniformLocation textureLocation;
    ax::BlendFunc blendType = ax::BlendFunc::DISABLE;
    Triangles triangles;
    ax::Mat4 modelViewTransform;
};

}
