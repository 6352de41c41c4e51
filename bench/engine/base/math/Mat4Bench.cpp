/*
 * Times a 4x4 matrix product through the scalar kernel, the SSE2 kernel where it is built, the
 * public Mat4 method and glm. All start from the same two seeded matrices, and each result is the
 * input of the next product, so the figures show latency rather than overlapped throughput.
 */
#include <benchmark/benchmark.h>

#include <random>

#include <glm/glm.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "base/math/Mat4.h"
#include "base/math/MatrixKernels.h"

namespace {

ax::Mat4 randomMatrix(unsigned seed)
{
    std::mt19937 engine(seed);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    ax::Mat4 m;
    for (float& element : m.m)
        element = value(engine);
    return m;
}

using MultiplyKernel = void (*)(const float*, const float*, float*);

void multiplyWith(benchmark::State& state, MultiplyKernel kernel)
{
    const ax::Mat4 a = randomMatrix(1);
    ax::Mat4 b = randomMatrix(2);
    for (auto _ : state) {
        // The result overwrites the second operand, so a kernel used here must read its inputs
        // correctly even when the output is the same array.
        kernel(a.m, b.m, b.m);
        benchmark::DoNotOptimize(b);
    }
}

void Mat4MultiplyScalar(benchmark::State& state)
{
    multiplyWith(state, ax::kernels::scalar::multiplyMatrix);
}
BENCHMARK(Mat4MultiplyScalar);

#if defined(AX_HAVE_SSE2_KERNELS)
void Mat4MultiplySse2(benchmark::State& state)
{
    multiplyWith(state, ax::kernels::sse2::multiplyMatrix);
}
BENCHMARK(Mat4MultiplySse2);
#endif

void Mat4MultiplyPublic(benchmark::State& state)
{
    const ax::Mat4 a = randomMatrix(1);
    ax::Mat4 b = randomMatrix(2);
    for (auto _ : state) {
        // Works in place, so b carries over to the next iteration here too.
        b.multiply(a);
        benchmark::DoNotOptimize(b);
    }
}
BENCHMARK(Mat4MultiplyPublic);

void Mat4MultiplyGlm(benchmark::State& state)
{
    const glm::mat4 a = glm::make_mat4(randomMatrix(1).m);
    glm::mat4 b = glm::make_mat4(randomMatrix(2).m);
    for (auto _ : state) {
        b = a * b;
        benchmark::DoNotOptimize(b);
    }
}
BENCHMARK(Mat4MultiplyGlm);

}
