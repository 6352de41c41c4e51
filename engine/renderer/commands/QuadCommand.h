#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "renderer/commands/TrianglesCommand.h"

namespace ax {

// Draws quads with one index array that every quad command shares.
class QuadCommand : public TrianglesCommand {
public:
    // The shared array holds at most 65536 indices: 10922 whole quads.
    static constexpr int32_t kMaxSharedIndices = 65536;
    static constexpr size_t kMaxQuads = size_t(kMaxSharedIndices) / 6;

    QuadCommand() = default;
    ~QuadCommand() override;
    QuadCommand(const QuadCommand&) = delete;
    QuadCommand& operator=(const QuadCommand&) = delete;

    // More than kMaxQuads quads are cut to kMaxQuads with one log line; callers split larger sets.
    void init(float globalOrder, Texture2D* texture, const BlendFunc& blend, TexturedQuad* quads, size_t quadCount,
              const Mat4& modelViewTransform, uint32_t flags);

    // Frees the index array all quad commands share.
    static void releaseSharedIndices();
    static int32_t getSharedIndicesCapacity();

private:
    void reserveIndices(int32_t needed);

    int32_t indexSize = -1;
    // Arrays this command replaced; other commands of the frame may still point at them.
    std::vector<uint16_t*> retiredIndices;
};

}
