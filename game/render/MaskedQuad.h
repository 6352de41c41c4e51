#pragma once

#include <cstddef>
#include <cstdint>

#include "base/Color.h"
#include "base/TexturedVertex.h"
#include "base/math/Vec3.h"

namespace kelvor {

// The engine's sprite vertex followed by a coordinate in the mask texture; 32 bytes, no padding, so a
// sprite's corners copy into the first 24 bytes unchanged.
struct MaskedVertex {
    ax::Vec3 position;
    ax::Color4B color;
    ax::Tex2F texCoord;
    ax::Tex2F maskCoord;
};

static_assert(sizeof(MaskedVertex) == 32);
static_assert(offsetof(MaskedVertex, color) == 12);
static_assert(offsetof(MaskedVertex, texCoord) == 16);
static_assert(offsetof(MaskedVertex, maskCoord) == 24);

// Corners in the engine quad's order: top-left, bottom-left, top-right, bottom-right.
struct MaskedQuad {
    MaskedVertex tl;
    MaskedVertex bl;
    MaskedVertex tr;
    MaskedVertex br;
};

static_assert(sizeof(MaskedQuad) == 128);

// Copies position, colour and texture coordinate of a sprite corner, keeping the mask coordinate.
inline void copyCorner(MaskedVertex& target, const ax::TexturedVertex& source)
{
    target.position = source.position;
    target.color = source.color;
    target.texCoord = source.texCoord;
}

inline void copyQuad(MaskedQuad& target, const ax::TexturedQuad& source)
{
    copyCorner(target.tl, source.tl);
    copyCorner(target.bl, source.bl);
    copyCorner(target.tr, source.tr);
    copyCorner(target.br, source.br);
}

}
