/*
 * Forwards vertex transforms and index offsets to the kernels of MatrixKernels.h, handing the
 * matrix over as its member m.
 */
#include "base/TexturedVertex.h"

#include "base/math/Mat4.h"
#include "base/math/MatrixKernels.h"

namespace ax {

void transformVertices(TexturedVertex* dst, const TexturedVertex* src, size_t count, const Mat4& matrix)
{
    kernels::best::transformVertices(dst, src, count, matrix.m);
}

void offsetIndices(uint16_t* dst, const uint16_t* src, size_t count, uint16_t offset)
{
    kernels::best::offsetIndices(dst, src, count, offset);
}

}
