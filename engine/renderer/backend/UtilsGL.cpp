/*
 * Translates the backend's enumerations into GL constants. Pixel formats and buffer targets are
 * looked up in tables indexed by the enumeration's numeric value, so row order matters there; the
 * other mappings compare or switch on the value. Nothing here calls GL or keeps state, so the
 * functions can run in any order and without a context. Codes outside an enumeration mostly fall
 * to a default constant instead of an error, which means a wrong value shows up as different
 * rendering rather than a failure here.
 */
#include "renderer/backend/UtilsGL.h"

#include <array>

#include "renderer/backend/GL.h"

#include <GLES2/gl2ext.h>

namespace ax::backend {

namespace {

// The internal format, format and type arguments of glTexImage2D. Compressed rows repeat the
// internal format and leave the type 0.
struct GLPixelFormat {
    GLenum internalFormat;
    GLenum format;
    GLenum type;
};

// Compressed rows upload with glCompressedTexImage2D, which takes the internal format only.
constexpr GLPixelFormat compressed(GLenum internalFormat)
{
    return {internalFormat, internalFormat, 0};
}

// Rows are found by position, so they must stay in PixelFormat order. Rows 0 to 26 are compressed
// and rows 27 to 36 are not. One row too many fails to compile, but a missing row compiles and
// leaves zeros at the end.
constexpr std::array<GLPixelFormat, size_t(PixelFormat::COUNT)> kPixelFormats = {{
    compressed(GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG),
    compressed(GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG),
    compressed(GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG),
    compressed(GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG),
    compressed(GL_ETC1_RGB8_OES),
    compressed(GL_COMPRESSED_RGB8_ETC2),
    compressed(GL_COMPRESSED_RGBA8_ETC2_EAC),
    compressed(GL_COMPRESSED_RGBA_S3TC_DXT1_EXT),
    compressed(GL_COMPRESSED_RGBA_S3TC_DXT3_EXT),
    compressed(GL_COMPRESSED_RGBA_S3TC_DXT5_EXT),
    compressed(GL_ATC_RGB_AMD),
    compressed(GL_ATC_RGBA_EXPLICIT_ALPHA_AMD),
    compressed(GL_ATC_RGBA_INTERPOLATED_ALPHA_AMD),
    compressed(GL_COMPRESSED_RGBA_ASTC_4x4_KHR),
    compressed(GL_COMPRESSED_RGBA_ASTC_5x4_KHR),
    compressed(GL_COMPRESSED_RGBA_ASTC_5x5_KHR),
    compressed(GL_COMPRESSED_RGBA_ASTC_6x5_KHR),
    compressed(GL_COMPRESSED_RGBA_ASTC_6x6_KHR),
    compressed(GL_COMPRESSED_RGBA_ASTC_8x5_KHR),
    compressed(GL_COMPRESSED_RGBA_ASTC_8x6_KHR),
    compressed(GL_COMPRESSED_RGBA_ASTC_8x8_KHR),
    compressed(GL_COMPRESSED_RGBA_ASTC_10x5_KHR),
    compressed(GL_COMPRESSED_RGBA_ASTC_10x6_KHR),
    compressed(GL_COMPRESSED_RGBA_ASTC_10x8_KHR),
    compressed(GL_COMPRESSED_RGBA_ASTC_10x10_KHR),
    compressed(GL_COMPRESSED_RGBA_ASTC_12x10_KHR),
    compressed(GL_COMPRESSED_RGBA_ASTC_12x12_KHR),
    {GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE},
    {GL_BGRA_EXT, GL_BGRA_EXT, GL_UNSIGNED_BYTE},
    {GL_RGB, GL_RGB, GL_UNSIGNED_BYTE},
    {GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5},
    {GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4},
    {GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1},
    {GL_R8, GL_RED, GL_UNSIGNED_BYTE},
    {GL_RG8, GL_RG, GL_UNSIGNED_BYTE},
    {GL_RGBA32F, GL_RGBA, GL_FLOAT},
    {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8},
}};

// toGLTypes tells compressed formats by this boundary alone, so a new compressed format must be
// placed before RGBA8 and an uncompressed one after it.
constexpr uint32_t kFirstUncompressedFormat = uint32_t(PixelFormat::RGBA8);

// The GL enumerant that blend code 13 has always been sent as.
constexpr GLenum kBlendCode13 = 32773;

}

// Value 4, for example, gives GL_ETC1_RGB8_OES as both formats, type 0 and isCompressed true. The
// unsigned index lets one comparison reject negative values too.
void UtilsGL::toGLTypes(PixelFormat format, uint32_t& internalFormat, uint32_t& glFormat, uint32_t& type,
                        bool& isCompressed)
{
    const auto index = uint32_t(format);
    if (index >= kPixelFormats.size())
        return;
    internalFormat = kPixelFormats[index].internalFormat;
    glFormat = kPixelFormats[index].format;
    type = kPixelFormats[index].type;
    isCompressed = index < kFirstUncompressedFormat;
}

int32_t UtilsGL::getGLAttributeSize(VertexFormat format)
{
    switch (format) {
    case VertexFormat::FLOAT4:
    case VertexFormat::INT4:
    case VertexFormat::UBYTE4:
        return 4;
    case VertexFormat::FLOAT3:
    case VertexFormat::INT3:
        return 3;
    case VertexFormat::FLOAT2:
    case VertexFormat::INT2:
        return 2;
    case VertexFormat::FLOAT:
    case VertexFormat::INT:
        return 1;
    }
    // Reached by codes without a name, such as 8 and 9, which the enumeration's type can still
    // hold.
    return 0;
}

// Names the type of one component; getGLAttributeSize gives how many there are. FLOAT3 is 3
// components of 4 bytes, 12 bytes, and UBYTE4 is 4 of 1 byte. Unknown codes come out as GL_INT, so
// only the component count of 0 reveals them.
uint32_t UtilsGL::toGLAttributeType(VertexFormat format)
{
    switch (format) {
    case VertexFormat::FLOAT4:
    case VertexFormat::FLOAT3:
    case VertexFormat::FLOAT2:
    case VertexFormat::FLOAT:
        return GL_FLOAT;
    case VertexFormat::UBYTE4:
        return GL_UNSIGNED_BYTE;
    default:
        return GL_INT;
    }
}

uint32_t UtilsGL::getGLDataTypeSize(uint32_t glType)
{
    switch (glType) {
    case GL_BOOL:
    case GL_BYTE:
    case GL_UNSIGNED_BYTE:
        return 1;
    case GL_BOOL_VEC2:
    case GL_SHORT:
    case GL_UNSIGNED_SHORT:
        return 2;
    // The boolean vector sizes are not what GL stores; they only reach the uniform descriptions,
    // never the uniform buffer layout.
    case GL_BOOL_VEC3:
        return 1;
    case GL_BOOL_VEC4:
    case GL_INT:
    case GL_UNSIGNED_INT:
    case GL_FLOAT:
        return 4;
    case GL_FLOAT_VEC2:
    case GL_INT_VEC2:
        return 8;
    case GL_FLOAT_VEC3:
    case GL_INT_VEC3:
        return 12;
    case GL_FLOAT_VEC4:
    case GL_INT_VEC4:
    case GL_FLOAT_MAT2:
        return 16;
    // Matrices are counted as tightly packed floats: 9 times 4 is 36, without the column padding
    // of the std140 layout, which would make it 48.
    case GL_FLOAT_MAT3:
        return 36;
    case GL_FLOAT_MAT4:
        return 64;
    default:
        return 0;
    }
}

// GL accepts only GL_NEAREST and GL_LINEAR for magnification, so the mipmap filters, even
// NEAREST_MIPMAP_NEAREST, become GL_LINEAR.
uint32_t UtilsGL::toGLMagFilter(SamplerFilter filter)
{
    return filter == SamplerFilter::NEAREST ? GL_NEAREST : GL_LINEAR;
}

uint32_t UtilsGL::toGLMinFilter(SamplerFilter filter, bool hasMipmaps, bool isPow2)
{
    // GL ES refuses mipmap filtering on a texture whose size is not a power of two.
    if (hasMipmaps && !isPow2)
        return filter == SamplerFilter::LINEAR ? GL_LINEAR : GL_NEAREST;
    // Reached for power-of-two sizes and for textures without mipmaps; mipmap filters are then
    // passed on as asked. In the branch above only LINEAR stays linear, so LINEAR_MIPMAP_LINEAR
    // turns into GL_NEAREST.
    switch (filter) {
    case SamplerFilter::NEAREST_MIPMAP_NEAREST:
        return GL_NEAREST_MIPMAP_NEAREST;
    case SamplerFilter::NEAREST_MIPMAP_LINEAR:
        return GL_NEAREST_MIPMAP_LINEAR;
    case SamplerFilter::LINEAR:
        return GL_LINEAR;
    case SamplerFilter::LINEAR_MIPMAP_LINEAR:
        return GL_LINEAR_MIPMAP_LINEAR;
    case SamplerFilter::LINEAR_MIPMAP_NEAREST:
        return GL_LINEAR_MIPMAP_NEAREST;
    default:
        return GL_NEAREST;
    }
}

uint32_t UtilsGL::toGLAddressMode(SamplerAddressMode mode, bool isPow2)
{
    // GL ES 2 allows only clamping on sizes that are not powers of two, so a 100 by 64 texture is
    // clamped whatever mode was asked for. Cube textures pass true and keep their mode.
    if (!isPow2)
        return GL_CLAMP_TO_EDGE;
    switch (mode) {
    case SamplerAddressMode::MIRROR_REPEAT:
        return GL_MIRRORED_REPEAT;
    case SamplerAddressMode::CLAMP_TO_EDGE:
        return GL_CLAMP_TO_EDGE;
    default:
        return GL_REPEAT;
    }
}

uint32_t UtilsGL::toGLBlendFactor(BlendFactor factor)
{
    // Switches on the number because code 13 has no enumerator. ONE shares the default with the
    // unnamed codes 10 and 12.
    switch (uint32_t(factor)) {
    case uint32_t(BlendFactor::ZERO):
        return GL_ZERO;
    case uint32_t(BlendFactor::SRC_COLOR):
        return GL_SRC_COLOR;
    case uint32_t(BlendFactor::ONE_MINUS_SRC_COLOR):
        return GL_ONE_MINUS_SRC_COLOR;
    case uint32_t(BlendFactor::SRC_ALPHA):
        return GL_SRC_ALPHA;
    case uint32_t(BlendFactor::ONE_MINUS_SRC_ALPHA):
        return GL_ONE_MINUS_SRC_ALPHA;
    case uint32_t(BlendFactor::DST_COLOR):
        return GL_DST_COLOR;
    case uint32_t(BlendFactor::ONE_MINUS_DST_COLOR):
        return GL_ONE_MINUS_DST_COLOR;
    case uint32_t(BlendFactor::DST_ALPHA):
        return GL_DST_ALPHA;
    case uint32_t(BlendFactor::ONE_MINUS_DST_ALPHA):
        return GL_ONE_MINUS_DST_ALPHA;
    case uint32_t(BlendFactor::SRC_ALPHA_SATURATE):
        return GL_SRC_ALPHA_SATURATE;
    case 13:
        return kBlendCode13;
    default:
        return GL_ONE;
    }
}

uint32_t UtilsGL::toGLBlendOperation(BlendOperation operation)
{
    switch (operation) {
    case BlendOperation::SUBTRACT:
        return GL_FUNC_SUBTRACT;
    case BlendOperation::RESERVE_SUBTRACT:
        return GL_FUNC_REVERSE_SUBTRACT;
    default:
        return GL_FUNC_ADD;
    }
}

uint32_t UtilsGL::toGLCompareFunction(CompareFunction function)
{
    switch (function) {
    case CompareFunction::NEVER:
        return GL_NEVER;
    case CompareFunction::LESS:
        return GL_LESS;
    case CompareFunction::LESS_EQUAL:
        return GL_LEQUAL;
    case CompareFunction::GREATER:
        return GL_GREATER;
    case CompareFunction::GREATER_EQUAL:
        return GL_GEQUAL;
    case CompareFunction::EQUAL:
        return GL_EQUAL;
    case CompareFunction::NOT_EQUAL:
        return GL_NOTEQUAL;
    // ALWAYS and unknown codes both let every fragment pass the comparison.
    default:
        return GL_ALWAYS;
    }
}

uint32_t UtilsGL::toGLStencilOperation(StencilOperation operation)
{
    switch (operation) {
    case StencilOperation::ZERO:
        return GL_ZERO;
    case StencilOperation::REPLACE:
        return GL_REPLACE;
    case StencilOperation::INVERT:
        return GL_INVERT;
    // The wrapping variants are used: in an 8-bit stencil buffer 255 goes to 0 on increment, where
    // GL_INCR would stay at 255.
    case StencilOperation::INCREMENT_WRAP:
        return GL_INCR_WRAP;
    case StencilOperation::DECREMENT_WRAP:
        return GL_DECR_WRAP;
    default:
        return GL_KEEP;
    }
}

uint32_t UtilsGL::toGLCullMode(CullMode mode)
{
    // Everything but BACK gives GL_FRONT, NONE included, so the caller has to handle NONE before
    // asking.
    return mode == CullMode::BACK ? GL_BACK : GL_FRONT;
}

uint32_t UtilsGL::toGLFrontFace(Winding winding)
{
    return winding == Winding::CLOCK_WISE ? GL_CW : GL_CCW;
}

uint32_t UtilsGL::toGLIndexType(IndexFormat format)
{
    switch (format) {
    case IndexFormat::U_SHORT:
        return GL_UNSIGNED_SHORT;
    case IndexFormat::U_INT:
        return GL_UNSIGNED_INT;
    // IndexFormat starts at 1, so a zero code lands here. glDrawElements does not accept GL_BYTE
    // as an index type.
    default:
        return GL_BYTE;
    }
}

uint32_t UtilsGL::toGLPrimitiveType(PrimitiveType type)
{
    switch (type) {
    case PrimitiveType::POINT:
        return GL_POINTS;
    case PrimitiveType::LINE:
        return GL_LINES;
    case PrimitiveType::LINE_LOOP:
        return GL_LINE_LOOP;
    case PrimitiveType::LINE_STRIP:
        return GL_LINE_STRIP;
    case PrimitiveType::TRIANGLE_STRIP:
        return GL_TRIANGLE_STRIP;
    default:
        return GL_TRIANGLES;
    }
}

uint32_t UtilsGL::toGLBufferType(BufferType type)
{
    // Ordered by BufferType's values, VERTEX 0 to PIXEL_PACK 3; a new buffer type needs its target
    // at the matching position.
    static constexpr std::array<GLenum, 4> kTargets = {
        GL_ARRAY_BUFFER, GL_ELEMENT_ARRAY_BUFFER, GL_UNIFORM_BUFFER, GL_PIXEL_PACK_BUFFER};
    const auto index = uint32_t(type);
    return index < kTargets.size() ? kTargets[index] : GL_ARRAY_BUFFER;
}

uint32_t UtilsGL::toGLBufferUsage(BufferUsage usage)
{
    // GL takes the usage as a performance hint: it does not limit how the buffer may be updated.
    return usage == BufferUsage::STATIC ? GL_STATIC_DRAW : GL_DYNAMIC_DRAW;
}

uint32_t UtilsGL::toGLShaderType(ShaderStage stage)
{
    return stage == ShaderStage::VERTEX ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER;
}

}
