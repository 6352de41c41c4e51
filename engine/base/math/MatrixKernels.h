#pragma once

// The per-frame matrix and vertex loops, in a portable and an SSE2 form. Mat4 and the vertex
// helpers pick the SSE2 form on x86; both stay visible so that tests and benchmarks can compare them.

#include <cstddef>
#include <cstdint>

namespace ax {

struct TexturedVertex;

namespace kernels {

namespace scalar {
// dst = m1 × m2; dst may alias either operand. All arrays are 16 column-major floats.
void multiplyMatrix(const float* m1, const float* m2, float* dst);
void multiplyMatrixScalar(const float* m, float scalar, float* dst);
// dst = m × v for a 4-vector.
void transformVec4(const float* m, const float* v, float* dst);
void transformVertices(TexturedVertex* dst, const TexturedVertex* src, size_t count, const float* m);
void offsetIndices(uint16_t* dst, const uint16_t* src, size_t count, uint16_t offset);
}

#if defined(__SSE2__)
#define AX_HAVE_SSE2_KERNELS 1
namespace sse2 {
void multiplyMatrix(const float* m1, const float* m2, float* dst);
void multiplyMatrixScalar(const float* m, float scalar, float* dst);
void transformVec4(const float* m, const float* v, float* dst);
void transformVertices(TexturedVertex* dst, const TexturedVertex* src, size_t count, const float* m);
void offsetIndices(uint16_t* dst, const uint16_t* src, size_t count, uint16_t offset);
}
namespace best = sse2;
#else
namespace best = scalar;
#endif

}

}
