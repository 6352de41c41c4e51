/*
 * Checks vertex, index and matrix kernels that exist in several implementations. The first test
 * holds each transformVertices kernel against glm; the in-place test and the matrix test then take
 * the scalar kernel as the measure for the others. Input comes from generators with fixed seeds,
 * and vertexKernels gathers what this build has, so one loop covers the scalar, SSE2 and public
 * versions. The SSE2 parts need AX_HAVE_SSE2_KERNELS.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "base/math/Mat4.h"
#include "base/math/MatrixKernels.h"
#include "base/TexturedVertex.h"

namespace {

std::vector<ax::TexturedVertex> randomVertices(size_t count, std::mt19937& engine)
{
    std::uniform_real_distribution<float> value(-100.0f, 100.0f);
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<ax::TexturedVertex> vertices(count);
    for (ax::TexturedVertex& v : vertices) {
        v.position = {value(engine), value(engine), value(engine)};
        v.color = {uint8_t(byte(engine)), uint8_t(byte(engine)), uint8_t(byte(engine)), uint8_t(byte(engine))};
        v.texCoord = {value(engine), value(engine)};
    }
    return vertices;
}

// All sixteen elements are random, so the matrix is in general not affine: its fourth row isn't 0,
// 0, 0, 1.
ax::Mat4 randomMatrix(std::mt19937& engine)
{
    std::uniform_real_distribution<float> value(-3.0f, 3.0f);
    ax::Mat4 m;
    for (float& element : m.m)
        element = value(engine);
    return m;
}

using TransformVertices = void (*)(ax::TexturedVertex*, const ax::TexturedVertex*, size_t, const float*);

struct VertexKernel {
    const char* name;
    TransformVertices transform;
};

std::vector<VertexKernel> vertexKernels()
{
    std::vector<VertexKernel> kernels = {{"scalar", ax::kernels::scalar::transformVertices}};
#if defined(AX_HAVE_SSE2_KERNELS)
    kernels.push_back({"sse2", ax::kernels::sse2::transformVertices});
#endif
    // The public function takes a Mat4 instead of a float pointer; a lambda without captures
    // adapts it and still converts to the plain function pointer stored here.
    kernels.push_back({"public", [](ax::TexturedVertex* dst, const ax::TexturedVertex* src, size_t count, const float* m) {
                           ax::transformVertices(dst, src, count, ax::Mat4(m));
                       }});
    return kernels;
}

// Counts that end on every remainder of the four-vertex step and the eight-index step.
constexpr size_t kCounts[] = {0, 1, 3, 4, 5, 7, 8, 9, 15, 16, 17, 63};

}

TEST(TexturedVertex, TransformVerticesMovesPositionsLikeGlmAndCopiesTheRestBitForBit)
{
    std::mt19937 engine(3);
    for (const VertexKernel& kernel : vertexKernels()) {
        for (size_t count : kCounts) {
            SCOPED_TRACE(testing::Message() << kernel.name << " count " << count);
            const ax::Mat4 m = randomMatrix(engine);
            const std::vector<ax::TexturedVertex> src = randomVertices(count, engine);
            // One guard vertex past the end catches a step that writes too far.
            std::vector<ax::TexturedVertex> dst = randomVertices(count + 1, engine);
            const ax::TexturedVertex guard = dst.back();
            // dst starts with random vertices, so one that the kernel skips shows up as a
            // mismatch. With count 0 only the guard is there and nothing may be written.
            kernel.transform(dst.data(), src.data(), count, m.m);

            for (size_t i = 0; i < count; ++i) {
                // w = 1 lets the translation take part; expected.w is ignored, as the kernels are
                // held to x, y and z without a division by w.
                const glm::vec4 expected = glm::make_mat4(m.m) * glm::vec4(src[i].position.x, src[i].position.y, src[i].position.z, 1.0f);
                // With elements up to 3 and coordinates up to 100 a result can reach 3 * 300 + 3 =
                // 903, where neighbouring floats lie about 6e-5 apart, so 1e-3 leaves room for a
                // different order of rounding.
                EXPECT_NEAR(dst[i].position.x, expected.x, 1e-3f);
                EXPECT_NEAR(dst[i].position.y, expected.y, 1e-3f);
                EXPECT_NEAR(dst[i].position.z, expected.z, 1e-3f);
                EXPECT_EQ(dst[i].color, src[i].color);
                EXPECT_EQ(std::memcmp(&dst[i].texCoord, &src[i].texCoord, sizeof(ax::Tex2F)), 0);
            }
            EXPECT_EQ(std::memcmp(&dst.back(), &guard, sizeof guard), 0);
        }
    }
}

TEST(TexturedVertex, TransformVerticesWorksInPlace)
{
    std::mt19937 engine(4);
    const ax::Mat4 m = randomMatrix(engine);
    for (const VertexKernel& kernel : vertexKernels()) {
        SCOPED_TRACE(kernel.name);
        // 13 vertices are three steps of four and one left over, so a four-wide kernel runs both
        // its step and its remainder.
        const std::vector<ax::TexturedVertex> src = randomVertices(13, engine);
        std::vector<ax::TexturedVertex> expected(src.size());
        // The reference uses separate buffers, so a kernel that overwrites a position before it
        // has read all of it will differ.
        ax::kernels::scalar::transformVertices(expected.data(), src.data(), src.size(), m.m);
        std::vector<ax::TexturedVertex> vertices = src;
        kernel.transform(vertices.data(), vertices.data(), vertices.size(), m.m);
        for (size_t i = 0; i < src.size(); ++i) {
            EXPECT_NEAR(vertices[i].position.x, expected[i].position.x, 1e-3f);
            EXPECT_NEAR(vertices[i].position.z, expected[i].position.z, 1e-3f);
            EXPECT_EQ(vertices[i].color, src[i].color);
            EXPECT_EQ(vertices[i].texCoord.v, src[i].texCoord.v);
        }
    }
}

TEST(TexturedVertex, OffsetIndicesAddsWithSixteenBitWrapAround)
{
    using OffsetIndices = void (*)(uint16_t*, const uint16_t*, size_t, uint16_t);
    std::vector<OffsetIndices> kernels = {ax::kernels::scalar::offsetIndices, ax::offsetIndices};
#if defined(AX_HAVE_SSE2_KERNELS)
    kernels.push_back(ax::kernels::sse2::offsetIndices);
#endif
    std::mt19937 engine(9);
    std::uniform_int_distribution<int> index(0, 65535);
    for (OffsetIndices offsetIndices : kernels) {
        for (size_t count : kCounts) {
            std::vector<uint16_t> src(count);
            for (uint16_t& i : src)
                i = uint16_t(index(engine));
            // 65535 in the last slot forces a wrap in each non-empty round: 65535 + 1 is 65536,
            // which becomes 0 in 16 bits.
            if (count > 0)
                src[count - 1] = 65535;
            std::vector<uint16_t> dst(count + 1, 0xabcd);
            offsetIndices(dst.data(), src.data(), count, 1);
            for (size_t i = 0; i < count; ++i)
                EXPECT_EQ(dst[i], uint16_t((src[i] + 1) & 0xffff));
            if (count > 0) {
                EXPECT_EQ(dst[count - 1], 0);
            }
            EXPECT_EQ(dst[count], 0xabcd);

            // This pass runs in place. dst holds the old src + 1, so src + 40000 equals dst +
            // 39999: the old 65535 gave 0 in dst and now gives 105535 - 65536 = 39999.
            offsetIndices(src.data(), src.data(), count, 40000);
            for (size_t i = 0; i < count; ++i)
                EXPECT_EQ(src[i], uint16_t(dst[i] + 39999));
        }
    }
}

#if defined(AX_HAVE_SSE2_KERNELS)
TEST(TexturedVertex, SseAndScalarMatrixKernelsAgree)
{
    std::mt19937 engine(12);
    for (int round = 0; round < 100; ++round) {
        const ax::Mat4 a = randomMatrix(engine);
        const ax::Mat4 b = randomMatrix(engine);
        float scalar[16], sse[16];
        ax::kernels::scalar::multiplyMatrix(a.m, b.m, scalar);
        ax::kernels::sse2::multiplyMatrix(a.m, b.m, sse);
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(scalar[i], sse[i], 1e-4f);
        ax::kernels::scalar::multiplyMatrixScalar(a.m, 1.5f, scalar);
        ax::kernels::sse2::multiplyMatrixScalar(a.m, 1.5f, sse);
        // One product per element is rounded once, the same way in both kernels, so equality is
        // exact here, while the sums of products above and below need a tolerance.
        EXPECT_EQ(std::memcmp(scalar, sse, sizeof scalar), 0);
        ax::kernels::scalar::transformVec4(a.m, b.m, scalar);
        ax::kernels::sse2::transformVec4(a.m, b.m, sse);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(scalar[i], sse[i], 1e-4f);
    }
}
#endif
