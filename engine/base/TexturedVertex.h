#pragma once

#include <cstddef>
#include <cstdint>

#include "base/Color.h"
#include "base/math/Vec2.h"
#include "base/math/Vec3.h"

namespace ax {

class Mat4;

struct Tex2F {
    float u = 0;
    float v = 0;
};

// The renderer's vertex: position, byte colour, texture coordinates; 24 bytes, no padding.
struct TexturedVertex {
    Vec3 position;
    Color4B color;
    Tex2F texCoord;
};

static_assert(sizeof(TexturedVertex) == 24);
static_assert(offsetof(TexturedVertex, color) == 12);
static_assert(offsetof(TexturedVertex, texCoord) == 16);

// The vertex of the draw node and the progress timer: 2D position, byte colour, texture coordinates;
// 20 bytes, no padding.
struct TexturedVertex2D {
    Vec2 position;
    Color4B color;
    Tex2F texCoord;
};

static_assert(sizeof(TexturedVertex2D) == 20);
static_assert(offsetof(TexturedVertex2D, color) == 8);
static_assert(offsetof(TexturedVertex2D, texCoord) == 12);

// Top-left, bottom-left, top-right, bottom-right; its triangles are 0-1-2 and 3-2-1.
struct TexturedQuad {
    TexturedVertex tl;
    TexturedVertex bl;
    TexturedVertex tr;
    TexturedVertex br;
};

static_assert(sizeof(TexturedQuad) == 96);

// Positions go through the matrix as points (w 1); colours and texture coordinates are copied.
// dst may equal src.
void transformVertices(TexturedVertex* dst, const TexturedVertex* src, size_t count, const Mat4& matrix);
// dst[i] = src[i] + offset, wrapping at 2^16.
void offsetIndices(uint16_t* dst, const uint16_t* src, size_t count, uint16_t offset);

}
