/*
 * Times moving a million vertices through one matrix with the scalar kernel, the SSE2 kernel where
 * it is built, and a plain glm loop. Each variant reads the same seeded vertices and writes to a
 * separate array, so the input stays the same for every iteration. Rates are in vertices per
 * second.
 */
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "base/math/Mat4.h"
#include "base/math/MatrixKernels.h"
#include "base/TexturedVertex.h"

namespace {

constexpr size_t kVertexCount = 1'000'000;

std::vector<ax::TexturedVertex> randomVertices()
{
    std::mt19937 engine(1);
    std::uniform_real_distribution<float> value(-500.0f, 500.0f);
    std::vector<ax::TexturedVertex> vertices(kVertexCount);
    for (ax::TexturedVertex& v : vertices)
        v.position = {value(engine), value(engine), value(engine)};
    return vertices;
}

// A rotation about z with cosine 0.8 and sine 0.6, followed by a translation; elements are stored
// by column. The point (10, 0, 0) goes to (8 + 12, 6 - 7, 0 + 3) = (20, -1, 3).
ax::Mat4 transform()
{
    ax::Mat4 m;
    ax::Mat4::createTranslation(12, -7, 3, &m);
    m.m[0] = 0.8f;
    m.m[1] = 0.6f;
    m.m[4] = -0.6f;
    m.m[5] = 0.8f;
    return m;
}

using VertexKernel = void (*)(ax::TexturedVertex*, const ax::TexturedVertex*, size_t, const float*);

void transformWith(benchmark::State& state, VertexKernel kernel)
{
    const std::vector<ax::TexturedVertex> src = randomVertices();
    std::vector<ax::TexturedVertex> dst(src.size());
    const ax::Mat4 m = transform();
    for (auto _ : state) {
        kernel(dst.data(), src.data(), src.size(), m.m);
        // Makes the compiler assume the written vertices are read, so the stores cannot be
        // dropped.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(src.size()));
}

void TransformVerticesScalar(benchmark::State& state)
{
    transformWith(state, ax::kernels::scalar::transformVertices);
}
BENCHMARK(TransformVerticesScalar)->Unit(benchmark::kMillisecond);

#if defined(AX_HAVE_SSE2_KERNELS)
void TransformVerticesSse2(benchmark::State& state)
{
    transformWith(state, ax::kernels::sse2::transformVertices);
}
BENCHMARK(TransformVerticesSse2)->Unit(benchmark::kMillisecond);
#endif

void TransformVerticesGlm(benchmark::State& state)
{
    const std::vector<ax::TexturedVertex> src = randomVertices();
    std::vector<ax::TexturedVertex> dst(src.size());
    const glm::mat4 m = glm::make_mat4(transform().m);
    for (auto _ : state) {
        for (size_t i = 0; i < src.size(); ++i) {
            const glm::vec4 p = m * glm::vec4(src[i].position.x, src[i].position.y, src[i].position.z, 1.0f);
            // Colour and texture coordinates are copied too, so the loop fills the whole vertex
            // and not just its position.
            dst[i] = {{p.x, p.y, p.z}, src[i].color, src[i].texCoord};
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(src.size()));
}
BENCHMARK(TransformVerticesGlm)->Unit(benchmark::kMillisecond);

}
