#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "renderer/backend/Program.h"

namespace ax::backend {

class BufferGL;
class ShaderModuleGL;

// A linked GL program. Every uniform other than a sampler lives in a uniform block; the blocks lie
// end to end in the program state's CPU uniform buffer and are uploaded before each draw. A program
// that failed to compile or link keeps the name 0 and answers every location query with -1.
class ProgramGL : public Program {
public:
    ProgramGL(std::string_view vertexSource, std::string_view fragmentSource);
    ~ProgramGL() override;

    UniformLocation getBuiltinUniformLocation(BuiltinUniform kind) const override;
    UniformLocation getUniformLocation(std::string_view name) const override;
    int32_t getBuiltinAttributeLocation(BuiltinAttribute kind) const override;
    int32_t getAttributeLocation(std::string_view name) const override;
    int32_t getMaxVertexLocation() const override { return maxLocation; }
    int32_t getMaxFragmentLocation() const override { return maxLocation; }
    const AttributeMap& getActiveAttributes() const override;
    size_t getUniformBufferSize(ShaderStage) const override { return uniformBufferSize; }
    const UniformInfoMap& getActiveUniformInfos(ShaderStage) const override { return activeUniformInfos; }

    // Uploads each block's bytes from data and binds the block at its binding point (its index).
    void bindUniformBuffers(const uint8_t* data, size_t size) const;
    uint32_t getHandler() const { return program; }

private:
    struct UniformBlock {
        BufferGL* buffer = nullptr;
        int32_t offset = 0;
        int32_t size = 0;
    };

    void compileProgram();
    void readUniformBlocks();
    void readUniforms();
    void destroyUniformBlocks();
    void resolveBuiltins();

    uint32_t program = 0;
    ShaderModuleGL* vertexModule = nullptr;
    ShaderModuleGL* fragmentModule = nullptr;
    std::vector<UniformBlock> uniformBlocks;
    UniformInfoMap activeUniformInfos;
    mutable AttributeMap activeAttributes;
    size_t uniformBufferSize = 0;
    int32_t maxLocation = -1;
    std::array<UniformLocation, UNIFORM_MAX> builtinUniformLocations{};
    std::array<int32_t, ATTRIBUTE_MAX> builtinAttributeLocations{};
};

}
