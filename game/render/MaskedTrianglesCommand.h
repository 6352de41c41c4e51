#pragma once

#include <cstdint>

#include "base/math/Mat4.h"
#include "render/MaskedQuad.h"
#include "renderer/BlendFunc.h"
#include "renderer/commands/CustomCommand.h"
#include "renderer/backend/Types.h"

namespace ax {
class Texture2D;
namespace backend {
class ProgramState;
}
}

namespace kelvor {

// Indexed triangles of masked vertices drawn with a colour texture (slot 0) and a mask texture
// (slot 1) from GPU buffers of the command's own.
class MaskedTrianglesCommand : public ax::CustomCommand {
public:
    struct Triangles {
        const MaskedVertex* verts = nullptr;
        const uint16_t* indices = nullptr;
        int32_t vertCount = 0;
        int32_t indexCount = 0;
    };

    MaskedTrianglesCommand() = default;
    ~MaskedTrianglesCommand() override;

    // False when there is nothing that can be drawn: no mask program or a texture without GPU data.
    bool init(float globalOrder, ax::Texture2D* texture, ax::Texture2D* maskTexture, const ax::BlendFunc& blendFunc,
              const Triangles& triangles, const ax::Mat4& modelView, uint32_t flags);
    void updateBuffers();

    const Triangles& getTriangles() const { return triangles; }
    const ax::BlendFunc& getBlendFunc() const { return blendFunc; }
    ax::backend::ProgramState* getProgramState() const { return programState; }

private:
    bool initProgramState();
    void applyBlendFunc(const ax::BlendFunc& newBlendFunc);

    ax::backend::ProgramState* programState = nullptr;
    ax::backend::UniformLocation textureLocation;
    ax::backend::UniformLocation maskTextureLocation;
    ax::backend::UniformLocation matrixLocation;
    ax::BlendFunc blendFunc = ax::BlendFunc::DISABLE;
    Triangles triangles;
};

}
