#pragma once

#include <cstdint>

#include "render/MaskedTrianglesCommand.h"

namespace kelvor {

// Masked triangles fed with whole quads. Every quad command draws with one process-wide index array,
// which lives from the first command's first set-up until the last command is destroyed.
class MaskedQuadCommand : public MaskedTrianglesCommand {
public:
    // 16-bit indices reach 65536 vertices: callers split larger runs of quads.
    static constexpr int64_t kMaxQuads = 16384;
    static constexpr int32_t kMaxSharedIndices = 131072;

    MaskedQuadCommand();
    ~MaskedQuadCommand() override;
    MaskedQuadCommand(const MaskedQuadCommand&) = delete;
    MaskedQuadCommand& operator=(const MaskedQuadCommand&) = delete;

    // A count above kMaxQuads draws the first kMaxQuads quads only.
    bool init(float globalOrder, ax::Texture2D* texture, ax::Texture2D* maskTexture, const ax::BlendFunc& blendFunc,
              const MaskedQuad* quads, int64_t quadCount, const ax::Mat4& modelView, uint32_t flags);

    // Draws the quads that the indices name, each quad's six indices counted from the first quad.
    bool initWithIndices(float globalOrder, ax::Texture2D* texture, ax::Texture2D* maskTexture,
                         const ax::BlendFunc& blendFunc, const MaskedQuad* quads, int64_t quadCount,
                         const uint16_t* indices, int32_t indexCount, const ax::Mat4& modelView, uint32_t flags);

    static void reserveSharedIndices(int64_t needed);
    // -1 while no array exists.
    static int32_t getSharedIndexCapacity();
    static const uint16_t* getSharedIndices();
    static int64_t getLiveCommands();
};

}
