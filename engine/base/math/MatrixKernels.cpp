/*
 * Implements the matrix, vertex and index loops twice under the same signatures: portable code in
 * scalar, and SSE2 versions compiled when the target has that instruction set. Matrices are 16
 * floats in column-major order, and the SSE2 matrix product and vector transforms combine whole
 * columns through Columns. The matrix functions read an input before overwriting it, so dst may be
 * the same array; the loads and stores are unaligned ones, so the pointers need no 16-byte
 * alignment.
 */
#include "base/math/MatrixKernels.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/TexturedVertex.h"

namespace ax::kernels {

namespace scalar {

void multiplyMatrix(const float* m1, const float* m2, float* dst)
{
    // Collected aside because dst may be m1 or m2, whose elements later sums still need.
    float product[16];
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            float sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += m1[4 * k + row] * m2[4 * column + k];
            product[4 * column + row] = sum;
        }
    }
    std::memcpy(dst, product, sizeof product);
}

void multiplyMatrixScalar(const float* m, float scalar, float* dst)
{
    for (int i = 0; i < 16; ++i)
        dst[i] = m[i] * scalar;
}

void transformVec4(const float* m, const float* v, float* dst)
{
    float result[4];
    for (int row = 0; row < 4; ++row)
        result[row] = m[row] * v[0] + m[4 + row] * v[1] + m[8 + row] * v[2] + m[12 + row] * v[3];
    std::memcpy(dst, result, sizeof result);
}

void transformVertices(TexturedVertex* dst, const TexturedVertex* src, size_t count, const float* m)
{
    for (size_t i = 0; i < count; ++i) {
        const TexturedVertex vertex = src[i];
        // w = 1 makes the translation apply; the resulting w is discarded, with no perspective
        // divide.
        const float point[4] = {vertex.position.x, vertex.position.y, vertex.position.z, 1.0f};
        float result[4];
        transformVec4(m, point, result);
        dst[i] = {{result[0], result[1], result[2]}, vertex.color, vertex.texCoord};
    }
}

void offsetIndices(uint16_t* dst, const uint16_t* src, size_t count, uint16_t offset)
{
    // The cast wraps modulo 65536, as the SSE2 addition does: 65530 + 10 becomes 4.
    for (size_t i = 0; i < count; ++i)
        dst[i] = uint16_t(src[i] + offset);
}

}

#if defined(__SSE2__)
namespace sse2 {

namespace {

// The four columns of a matrix, loaded once so that a run of vectors can share them.
struct Columns {
    explicit Columns(const float* m)
        : c0(_mm_loadu_ps(m)), c1(_mm_loadu_ps(m + 4)), c2(_mm_loadu_ps(m + 8)), c3(_mm_loadu_ps(m + 12))
    {
    }

    // Column combination c0·x + c1·y + c2·z + c3·w with the four factors in the lanes of v.
    __m128 combine(__m128 v) const
    {
        const __m128 x = _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 0));
        const __m128 y = _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1));
        const __m128 z = _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 2, 2));
        const __m128 w = _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3));
        // Adds in pairs while the scalar loop adds left to right, so the last bits of the two
        // versions can differ.
        return _mm_add_ps(_mm_add_ps(_mm_mul_ps(c0, x), _mm_mul_ps(c1, y)), _mm_add_ps(_mm_mul_ps(c2, z), _mm_mul_ps(c3, w)));
    }

    // The same with w = 1, ignoring lane 3 of v.
    __m128 combinePoint(__m128 v) const
    {
        const __m128 x = _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 0));
        const __m128 y = _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1));
        const __m128 z = _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 2, 2));
        return _mm_add_ps(_mm_add_ps(_mm_mul_ps(c0, x), _mm_mul_ps(c1, y)), _mm_add_ps(_mm_mul_ps(c2, z), c3));
    }

    __m128 c0, c1, c2, c3;
};

// Lanes 0..2 all ones: selects the position and keeps the colour bytes that share lane 3.
__m128 positionMask()
{
    // _mm_set_epi32 lists lanes from the highest down, so the 0 is lane 3.
    return _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
}

void transformVertex(const Columns& columns, __m128 mask, TexturedVertex* dst, const TexturedVertex* src)
{
    // Read the whole vertex before writing, so that dst may equal src.
    const __m128 head = _mm_loadu_ps(&src->position.x);
    Tex2F texCoord;
    std::memcpy(&texCoord, &src->texCoord, sizeof texCoord);
    // head spans 16 bytes, three position floats and the 4 colour bytes after them, so
    // TexturedVertex must keep that layout. Lane 3 of combinePoint is the unwanted w, cleared here
    // and refilled with the colour bits, which pass through bitwise operations and no arithmetic.
    const __m128 position = _mm_and_ps(columns.combinePoint(head), mask);
    _mm_storeu_ps(&dst->position.x, _mm_or_ps(position, _mm_andnot_ps(mask, head)));
    std::memcpy(&dst->texCoord, &texCoord, sizeof texCoord);
}

}

void multiplyMatrix(const float* m1, const float* m2, float* dst)
{
    const Columns columns(m1);
    const __m128 r0 = columns.combine(_mm_loadu_ps(m2));
    const __m128 r1 = columns.combine(_mm_loadu_ps(m2 + 4));
    const __m128 r2 = columns.combine(_mm_loadu_ps(m2 + 8));
    const __m128 r3 = columns.combine(_mm_loadu_ps(m2 + 12));
    _mm_storeu_ps(dst, r0);
    _mm_storeu_ps(dst + 4, r1);
    _mm_storeu_ps(dst + 8, r2);
    _mm_storeu_ps(dst + 12, r3);
}

void multiplyMatrixScalar(const float* m, float scalar, float* dst)
{
    const __m128 s = _mm_set1_ps(scalar);
    for (int i = 0; i < 16; i += 4)
        _mm_storeu_ps(dst + i, _mm_mul_ps(_mm_loadu_ps(m + i), s));
}

void transformVec4(const float* m, const float* v, float* dst)
{
    _mm_storeu_ps(dst, Columns(m).combine(_mm_loadu_ps(v)));
}

void transformVertices(TexturedVertex* dst, const TexturedVertex* src, size_t count, const float* m)
{
    const Columns columns(m);
    const __m128 mask = positionMask();
    size_t i = 0;
    // Writing the test as i + 4 <= count avoids the unsigned wrap that count - 4 would give for
    // short runs. A count of 10 does two blocks and then vertices 8 and 9 singly.
    for (; i + 4 <= count; i += 4) {
        transformVertex(columns, mask, dst + i, src + i);
        transformVertex(columns, mask, dst + i + 1, src + i + 1);
        transformVertex(columns, mask, dst + i + 2, src + i + 2);
        transformVertex(columns, mask, dst + i + 3, src + i + 3);
    }
    for (; i < count; ++i)
        transformVertex(columns, mask, dst + i, src + i);
}

void offsetIndices(uint16_t* dst, const uint16_t* src, size_t count, uint16_t offset)
{
    // The cast keeps the 16 bits, and addition wraps alike for signed and unsigned lanes, so
    // offsets above 32767 work too.
    const __m128i add = _mm_set1_epi16(int16_t(offset));
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m128i indices = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_add_epi16(indices, add));
    }
    for (; i < count; ++i)
        dst[i] = uint16_t(src[i] + offset);
}

}
#endif

}
