#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <tsl/robin_map.h>

#include "base/Object.h"
#include "renderer/backend/ProgramType.h"
#include "renderer/backend/Types.h"
#include "renderer/backend/VertexLayout.h"

namespace ax::backend {

// A linked GPU program, shared by every draw with the same shaders. What differs per draw lives in
// a ProgramState.
class Program : public Object {
public:
    // The kinds the GL program resolves by the names of builtinUniformName; 3 and 4 have none.
    enum BuiltinUniform : uint32_t {
        MVP_MATRIX = 0,
        TEXTURE = 1,
        TEXTURE1 = 2,
        UNIFORM_RESERVED_3 = 3,
        UNIFORM_RESERVED_4 = 4,
        TEXT_COLOR = 5,
        EFFECT_COLOR = 6,
        EFFECT_WIDTH = 7,
        LABEL_PASS = 8,
        UNIFORM_MAX = 9,
    };
    // 3 to 5 have no name.
    enum BuiltinAttribute : uint32_t {
        POSITION = 0,
        COLOR = 1,
        TEXCOORD = 2,
        ATTRIBUTE_RESERVED_3 = 3,
        ATTRIBUTE_RESERVED_4 = 4,
        ATTRIBUTE_RESERVED_5 = 5,
        NORMAL = 6,
        INSTANCE = 7,
        ATTRIBUTE_MAX = 8,
    };

    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
    };
    using AttributeMap = tsl::robin_map<std::string, AttributeBindInfo, NameHash, std::equal_to<>>;
    using UniformInfoMap = tsl::robin_map<std::string, UniformInfo, NameHash, std::equal_to<>>;

    // The shader names of the built-in kinds; empty for the kinds without one.
    static std::string_view builtinUniformName(BuiltinUniform kind);
    static std::string_view builtinAttributeName(BuiltinAttribute kind);
    // The program manager's built-in program of that type; null when it has none.
    static Program* getBuiltinProgram(uint32_t type);

    Program(std::string_view vertexSource, std::string_view fragmentSource);

    virtual UniformLocation getBuiltinUniformLocation(BuiltinUniform kind) const = 0;
    virtual UniformLocation getUniformLocation(std::string_view name) const = 0;
    // -1 when the program has no such attribute.
    virtual int32_t getBuiltinAttributeLocation(BuiltinAttribute kind) const = 0;
    virtual int32_t getAttributeLocation(std::string_view name) const = 0;
    // One past the highest location of the active uniforms; -1 without any.
    virtual int32_t getMaxVertexLocation() const = 0;
    virtual int32_t getMaxFragmentLocation() const = 0;
    virtual const AttributeMap& getActiveAttributes() const = 0;
    // Bytes of the CPU uniform buffer a program state must provide.
    virtual size_t getUniformBufferSize(ShaderStage stage) const = 0;
    virtual const UniformInfoMap& getActiveUniformInfos(ShaderStage stage) const = 0;

    void setProgramIds(uint32_t type, uint64_t id)
    {
        programType = type;
        programId = id;
    }
    uint32_t getProgramType() const { return programType; }
    uint64_t getProgramId() const { return programId; }
    const std::string& getVertexShader() const { return vertexShader; }
    const std::string& getFragmentShader() const { return fragmentShader; }

    // Fills the program's own layout with one of the ten built-in layouts; kind 0 and kinds above
    // 9 leave it as it is.
    void setupVertexLayout(VertexLayoutKind kind);
    VertexLayout* getVertexLayout() { return &vertexLayout; }

protected:
    std::string vertexShader;
    std::string fragmentShader;
    VertexLayout vertexLayout;
    uint32_t programType = ProgramType::CUSTOM_PROGRAM;
    uint64_t programId = 0;
};

}
