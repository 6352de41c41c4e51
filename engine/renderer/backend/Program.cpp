/*
 * Maps the built-in uniform and attribute kinds to shader names and fills a program's vertex
 * layout from a table of builder functions. setupVertexLayout picks a builder by kind; the builder
 * asks the program for attribute locations and records format, offset and stride. Those lookups
 * are virtual and left to a subclass, so a layout can be set up only once the subclass has
 * resolved its locations.
 */
#include "renderer/backend/Program.h"

#include <array>

#include "renderer/ProgramManager.h"

namespace ax::backend {

namespace {

// The position in the table is the BuiltinUniform value, so a new kind needs its name at the
// matching index.
constexpr std::array<std::string_view, Program::UNIFORM_MAX> kUniformNames = {
    "u_MVPMatrix", "u_tex0", "u_tex1", "", "", "u_textColor", "u_effectColor", "u_effectWidth", "u_labelPass",
};

constexpr std::array<std::string_view, Program::ATTRIBUTE_MAX> kAttributeNames = {
    "a_position", "a_color", "a_texCoord", "", "", "", "a_normal", "a_instance",
};

struct LayoutAttribute {
    Program::BuiltinAttribute kind;
    VertexFormat format;
    size_t offset;
    // When true, unsigned bytes are scaled to the range 0 to 1, so a colour byte of 255 reads as
    // 1.0 in the shader.
    bool normalized;
};

void addAttribute(Program& program, VertexLayout& layout, const LayoutAttribute& attribute)
{
    const std::string_view name = kAttributeNames[attribute.kind];
    // The location is -1 for an attribute the program lacks, and it is passed on unchanged.
    layout.setAttrib(name, program.getBuiltinAttributeLocation(attribute.kind), attribute.format, attribute.offset,
                     attribute.normalized);
}

void build(Program& program, VertexLayout& layout, std::initializer_list<LayoutAttribute> attributes, size_t stride)
{
    for (const LayoutAttribute& attribute : attributes)
        addAttribute(program, layout, attribute);
    layout.setStride(stride);
}

using F = VertexFormat;
using A = Program::BuiltinAttribute;

void buildNone(Program&, VertexLayout&) {}

void buildPos(Program& p, VertexLayout& l)
{
    build(p, l, {{A::POSITION, F::FLOAT2, 0, false}}, 8);
}

void buildPosUv(Program& p, VertexLayout& l)
{
    build(p, l, {{A::POSITION, F::FLOAT2, 0, false}, {A::TEXCOORD, F::FLOAT2, 8, false}}, 16);
}

void buildTexturedVertex(Program& p, VertexLayout& l)
{
    // The list need not follow memory order: position takes bytes 0 to 11, colour 12 to 15 and
    // texture coordinates 16 to 23, hence the stride of 24.
    build(p, l,
          {{A::POSITION, F::FLOAT3, 0, false}, {A::TEXCOORD, F::FLOAT2, 16, false}, {A::COLOR, F::UBYTE4, 12, true}},
          24);
}

void buildTexturedVertex2D(Program& p, VertexLayout& l)
{
    build(p, l,
          {{A::POSITION, F::FLOAT2, 0, false}, {A::TEXCOORD, F::FLOAT2, 12, false}, {A::COLOR, F::UBYTE4, 8, true}},
          20);
}

void buildPosColor(Program& p, VertexLayout& l)
{
    build(p, l, {{A::POSITION, F::FLOAT3, 0, false}, {A::COLOR, F::UBYTE4, 12, true}}, 16);
}

// The skybox shader's position is found by its name.
void buildPosByName(Program& p, VertexLayout& l)
{
    const std::string_view name = kAttributeNames[A::POSITION];
    l.setAttrib(name, p.getAttributeLocation(name), F::FLOAT3, 0, false);
    l.setStride(12);
}

void buildPosUvColorFloat(Program& p, VertexLayout& l)
{
    // Colour is four floats here instead of four bytes: 12 + 8 + 16 = 36.
    build(p, l,
          {{A::POSITION, F::FLOAT3, 0, false}, {A::TEXCOORD, F::FLOAT2, 12, false}, {A::COLOR, F::FLOAT4, 20, false}},
          36);
}

void buildPosColorFloat(Program& p, VertexLayout& l)
{
    build(p, l, {{A::POSITION, F::FLOAT3, 0, false}, {A::COLOR, F::FLOAT4, 12, false}}, 28);
}

void buildPosUvNormal(Program& p, VertexLayout& l)
{
    build(p, l,
          {{A::POSITION, F::FLOAT3, 0, false}, {A::TEXCOORD, F::FLOAT2, 12, false}, {A::NORMAL, F::FLOAT3, 20, false}},
          32);
}

using LayoutBuilder = void (*)(Program&, VertexLayout&);
// Indexed by the VertexLayoutKind value, so the order matters. If COUNT grows without a builder
// added here, the new slot is null and setupVertexLayout would call it.
constexpr std::array<LayoutBuilder, size_t(VertexLayoutKind::COUNT)> kLayoutBuilders = {
    buildNone,     buildPos,       buildPosUv,           buildTexturedVertex, buildTexturedVertex2D,
    buildPosColor, buildPosByName, buildPosUvColorFloat, buildPosColorFloat,  buildPosUvNormal,
};

}

std::string_view Program::builtinUniformName(BuiltinUniform kind)
{
    return kind < UNIFORM_MAX ? kUniformNames[kind] : std::string_view();
}

std::string_view Program::builtinAttributeName(BuiltinAttribute kind)
{
    return kind < ATTRIBUTE_MAX ? kAttributeNames[kind] : std::string_view();
}

Program* Program::getBuiltinProgram(uint32_t type)
{
    return ProgramManager::getInstance()->getBuiltinProgram(type);
}

Program::Program(std::string_view vertexSource, std::string_view fragmentSource)
    : vertexShader(vertexSource), fragmentShader(fragmentSource)
{
}

void Program::setupVertexLayout(VertexLayoutKind kind)
{
    const auto index = size_t(kind);
    // The builders write into the existing layout without clearing it first.
    if (index < kLayoutBuilders.size())
        kLayoutBuilders[index](*this, vertexLayout);
}

}
