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

    // Uploads each block's bytes from data and binds the block at its binding point (its index). A
    // block whose bytes equal what its buffer already holds is not uploaded again.
    void bindUniformBuffers(const uint8_t* data, size_t size) const;
    // Sets the sampler uniform at `location` to texture unit `slot` unless it already names it. The
    // program must be the one in use.
    void setSamplerSlot(int32_t location, int32_t slot) const;
    uint32_t getHandler() const { return program; }

private:
    struct UniformBlock {
        BufferGL* buffer = nullptr;
        int32_t offset = 0;
        int32_t size = 0;
        // What the buffer holds; empty until the first upload.
        std::vector<uint8_t> uploaded;
    };
    struct SamplerSlot {
        int32_t location = 0;
        int32_t slot = 0;
    };

    void compileProgram();
    void readUniformBlocks();
    void readUniforms();
    void destroyUniformBlocks();
    void resolveBuiltins();

    uint32_t program = 0;
    ShaderModuleGL* vertexModule = nullptr;
    ShaderModuleGL* fragmentModule = nullptr;
    mutable std::vector<UniformBlock> uniformBlocks;
    mutable std::vector<SamplerSlot> samplerSlots;
    UniformInfoMap activeUniformInfos;
    mutable AttributeMap activeAttributes;
    size_t uniformBufferSize = 0;
    int32_t maxLocation = -1;
    std::array<UniformLocation, UNIFORM_MAX> builtinUniformLocations{};
    std::array<int32_t, ATTRIBUTE_MAX> builtinAttributeLocations{};
};

}
