/*
 * Compiles small shaders on a real context and checks what ProgramGL reports about them: uniform
 * offsets, attributes, shared shader modules and log lines when compiling or linking fails. A
 * failed program stays usable as an object, with handler 0 and lookups that give the not-found
 * values. The last test leaves programs aside and checks that BufferGL writes reach the right
 * buffer after another was deleted, reading the bytes back with direct GL calls.
 */
#include <cstring>
#include <string>
#include <vector>

#include "GLDeviceFixture.h"
#include "renderer/backend/BufferGL.h"
#include "renderer/backend/GL.h"
#include "renderer/backend/ProgramGL.h"
#include "renderer/backend/ShaderCache.h"
#include "renderer/backend/ShaderModuleGL.h"
#include "support/LogCapture.h"

namespace {

using ax::backend::BufferGL;
using ax::backend::BufferType;
using ax::backend::BufferUsage;
using ax::backend::Program;
using ax::backend::ProgramGL;
using ax::backend::ShaderCache;
using ax::backend::ShaderStage;
using ax::backend::UniformLocation;

// This block has no instance name, so GL reports its members by their plain names. The array shows
// the std140 stride, since each float takes a slot of its own.
constexpr const char* kVertex = R"(#version 300 es
in vec4 a_position;
in vec2 a_texCoord;
out vec2 v_texCoord;
layout(std140) uniform vs_ub {
    mat4 u_MVPMatrix;
    float u_offsets[3];
};
void main()
{
    gl_Position = u_MVPMatrix * a_position + vec4(u_offsets[0] + u_offsets[2], 0.0, 0.0, 0.0);
    v_texCoord = a_texCoord;
}
)";

// With an instance name on the block, GL reports the member as fs_ub.u_tint; ProgramGL must still
// offer it as u_tint.
constexpr const char* kFragment = R"(#version 300 es
precision mediump float;
in vec2 v_texCoord;
uniform sampler2D u_tex0;
layout(std140) uniform fs_ub {
    vec4 u_tint;
} tintBlock;
out vec4 fragColor;
void main()
{
    fragColor = texture(u_tex0, v_texCoord) * tintBlock.u_tint;
}
)";

using ProgramGLTest = ax::test::GLDeviceFixture;

TEST_F(ProgramGLTest, BlockMembersArraysAndSamplersAreFoundByTheirPlainNames)
{
    ax::test::LogCapture log;
    ProgramGL program(kVertex, kFragment);
    ASSERT_NE(program.getHandler(), 0u);
    EXPECT_TRUE(log.empty());

    // std140: the matrix takes 64 bytes and each float of the array a 16-byte slot.
    const size_t vertexBlock = 64 + 3 * 16;
    // One vec4 of 4 * 4 bytes.
    const size_t fragmentBlock = 16;
    // Asking for the vertex stage gives the size of both stages' blocks together: 112 + 16 = 128
    // bytes.
    EXPECT_EQ(program.getUniformBufferSize(ShaderStage::VERTEX), vertexBlock + fragmentBlock);

    const auto& infos = program.getActiveUniformInfos(ShaderStage::VERTEX);
    ASSERT_TRUE(infos.contains("u_offsets"));
    EXPECT_EQ(infos.at("u_offsets").count, 3);
    // The size is that of one float, not of its 16-byte slot, so code that copies an array must
    // not take it for the stride.
    EXPECT_EQ(infos.at("u_offsets").size, 4u);
    // GL itself lists an array under the name of its first element; the suffix has to be gone
    // here.
    EXPECT_FALSE(infos.contains("u_offsets[0]"));
    EXPECT_FALSE(infos.contains("fs_ub.u_tint"));

    // Blocks lie end to end in block index order; which block GL numbers first is its own choice.
    const UniformLocation mvp = program.getBuiltinUniformLocation(Program::MVP_MATRIX);
    const UniformLocation tint = program.getUniformLocation("u_tint");
    EXPECT_EQ(mvp.offset, 0);
    EXPECT_EQ(tint.offset, 0);
    // For uniforms in a block, location is the byte where the block starts in the joint buffer and
    // offset counts from there. So either the matrix is at 0 and the tint at 112, or the tint is
    // at 0 and the matrix at 16.
    EXPECT_TRUE((mvp.location == 0 && tint.location == int32_t(vertexBlock)) ||
                (tint.location == 0 && mvp.location == int32_t(fragmentBlock)));
    EXPECT_EQ(program.getUniformLocation("u_offsets").location, mvp.location);
    // The array follows the 64-byte matrix in the same block.
    EXPECT_EQ(program.getUniformLocation("u_offsets").offset, 64);

    const UniformLocation sampler = program.getBuiltinUniformLocation(Program::TEXTURE);
    EXPECT_EQ(sampler.location, glGetUniformLocation(program.getHandler(), "u_tex0"));
    // A sampler can't live in a block, so its location is the one GL gives out and the offset of
    // -1 tells the two kinds apart.
    EXPECT_EQ(sampler.offset, -1);

    EXPECT_EQ(program.getUniformLocation("u_missing"), UniformLocation());
    EXPECT_EQ(program.getBuiltinUniformLocation(Program::UNIFORM_RESERVED_3), UniformLocation());
    EXPECT_EQ(program.getBuiltinUniformLocation(Program::TEXTURE1), UniformLocation());

    EXPECT_GE(program.getBuiltinAttributeLocation(Program::POSITION), 0);
    EXPECT_GE(program.getBuiltinAttributeLocation(Program::TEXCOORD), 0);
    // The shader has no colour attribute, and -1 is also what GL answers for an unknown attribute
    // name.
    EXPECT_EQ(program.getBuiltinAttributeLocation(Program::COLOR), -1);
    EXPECT_EQ(program.getBuiltinAttributeLocation(Program::ATTRIBUTE_RESERVED_4), -1);

    const auto& attributes = program.getActiveAttributes();
    ASSERT_EQ(attributes.size(), 2u);
    // Counted in bytes, not components: a vec4 is 4 * 4.
    EXPECT_EQ(attributes.at("a_position").size, 16);
    EXPECT_EQ(attributes.at("a_texCoord").location, program.getBuiltinAttributeLocation(Program::TEXCOORD));
}

TEST_F(ProgramGLTest, ProgramsWithTheSameSourceShareOneCompiledModule)
{
    auto* first = new ProgramGL(kVertex, kFragment);
    auto* second = new ProgramGL(kVertex, kFragment);
    ShaderCache* cache = ShaderCache::getInstance();
    ax::backend::ShaderModule* vertex = cache->newVertexShaderModule(kVertex);
    // One reference belongs to the cache and one to each program. The lookup in the line before
    // adds none for the caller, so the test must not release the module.
    EXPECT_EQ(vertex->getReferenceCount(), 3u);
    EXPECT_EQ(vertex->getHashValue(), ShaderCache::computeKey(kVertex));
    first->release();
    EXPECT_EQ(vertex->getReferenceCount(), 2u);
    second->release();
    // The cache's own reference keeps the module alive without any program, so the lookup finds
    // the same object and the count stays at 1.
    EXPECT_EQ(cache->newVertexShaderModule(kVertex), vertex);
    EXPECT_EQ(vertex->getReferenceCount(), 1u);
    // The published FNV-1a 64 value of "a".
    EXPECT_EQ(ShaderCache::computeKey("a"), 0xaf63dc4c8601ec8cull);
}

TEST_F(ProgramGLTest, ACompileErrorIsLoggedWithTheDetailAndTheSource)
{
    constexpr const char* broken = "#version 300 es\nvoid main() { gl_Position = undefinedThing; }\n";
    ax::test::LogCapture log;
    ProgramGL program(broken, kFragment);
    EXPECT_EQ(program.getHandler(), 0u);
    ASSERT_FALSE(log.empty());
    const std::string line = log.texts().front();
    EXPECT_NE(line.find("engine:ERROR: Failed to compile shader, detail: "), std::string::npos) << line;
    EXPECT_NE(line.find("undefinedThing"), std::string::npos) << line;
    // The log carries the source with its line breaks, so a line number in the driver's message
    // can be matched to it.
    EXPECT_NE(line.find("\nvoid main() { gl_Position = undefinedThing; }\n"), std::string::npos) << line;
    // Lookups on a failed program must give the empty answers: size 0, a default location, -1 and
    // no attributes.
    EXPECT_EQ(program.getUniformBufferSize(ShaderStage::VERTEX), 0u);
    EXPECT_EQ(program.getBuiltinUniformLocation(Program::MVP_MATRIX), UniformLocation());
    EXPECT_EQ(program.getBuiltinAttributeLocation(Program::POSITION), -1);
    EXPECT_EQ(program.getMaxVertexLocation(), -1);
    EXPECT_TRUE(program.getActiveAttributes().empty());
}

TEST_F(ProgramGLTest, ACompileFailureWithoutAnInfoLogSaysSo)
{
    // Answers 0 to every query, so the compile status reads as failed and the info log as having
    // length 0. The real shader source is valid; only this answer makes it fail.
    glGetShaderiv = [](GLuint, GLenum, GLint* value) { *value = 0; };
    ax::test::LogCapture log;
    ProgramGL program(kVertex, kFragment);
    EXPECT_EQ(program.getHandler(), 0u);
    EXPECT_TRUE(log.contains("engine:ERROR: Failed to compile shader without errors.\n"));
}

TEST_F(ProgramGLTest, ALinkErrorIsLoggedWithTheProgramsName)
{
    // The fragment stage reads a varying the vertex stage never writes.
    constexpr const char* fragment = R"(#version 300 es
precision mediump float;
in vec4 v_neverWritten;
out vec4 fragColor;
void main() { fragColor = v_neverWritten; }
)";
    ax::test::LogCapture log;
    // Both stages compile on their own; the mismatch shows only when they are linked, so this
    // takes the link error path and not the compile one.
    ProgramGL program(kVertex, fragment);
    EXPECT_EQ(program.getHandler(), 0u);
    EXPECT_TRUE(log.contains("engine:ERROR: ax::backend::ProgramGL::compileProgram: failed to link program"))
        << (log.empty() ? "" : log.texts().front());
    EXPECT_EQ(program.getUniformLocation("u_MVPMatrix"), UniformLocation());
}

// Binds with a direct GL call, past the state cache, so the bytes come from this buffer whatever
// the cache believes. If mapping fails the result is all zeros, which fails the comparison in the
// test.
std::vector<uint8_t> readBack(const BufferGL& buffer, size_t size)
{
    glBindBuffer(GL_ARRAY_BUFFER, buffer.getHandler());
    std::vector<uint8_t> bytes(size);
    if (const void* mapped = glMapBufferRange(GL_ARRAY_BUFFER, 0, GLsizeiptr(size), GL_MAP_READ_BIT)) {
        std::memcpy(bytes.data(), mapped, size);
        glUnmapBuffer(GL_ARRAY_BUFFER);
    }
    return bytes;
}

TEST_F(ProgramGLTest, BufferUpdatesReachABufferMadeAfterAnotherWasDeleted)
{
    const std::vector<uint8_t> first = {1, 2, 3, 4, 5, 6, 7, 8};
    auto* old = static_cast<BufferGL*>(driver->newBuffer(8, BufferType::VERTEX, BufferUsage::DYNAMIC));
    old->updateData(first.data(), first.size());
    // Drops the only reference the test holds, so the GL buffer is deleted while it was the last
    // one bound.
    old->release();

    // GL hands the freed name out again; the cache must not think it is still bound.
    auto* buffer = static_cast<BufferGL*>(driver->newBuffer(8, BufferType::VERTEX, BufferUsage::STATIC));
    buffer->updateData(first.data(), first.size());
    const uint8_t patch[2] = {90, 91};
    // Two bytes from offset 3: the values 4 and 5 become 90 and 91, and their neighbours must stay
    // as they were.
    buffer->updateSubData(patch, 3, 2);
    EXPECT_EQ(readBack(*buffer, 8), (std::vector<uint8_t>{1, 2, 3, 90, 91, 6, 7, 8}));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    buffer->release();
}

}
