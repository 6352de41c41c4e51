/*
 * Compares the conversions from the engine's backend enumerations to GL constants with tables of
 * expected values. The functions under test are static and need no context, so the tests only
 * include the GL headers for their constants. Many tables index by the raw enumeration code, which
 * pins the numeric order of the enumerators as well as the mapping. Codes without a mapping are
 * tested too, because each function has its own fallback.
 */
#include <gtest/gtest.h>

#include <GLES3/gl3.h>
#include <GLES2/gl2ext.h>

#include "renderer/backend/UtilsGL.h"

namespace {

using namespace ax::backend;

TEST(UtilsGL, PixelFormatRowsGiveTheGLTripleAndCompressedBelowRGBA8)
{
    struct Case {
        PixelFormat format;
        uint32_t internalFormat;
        uint32_t format2;
        uint32_t type;
        bool compressed;
    };
    // Compressed formats repeat one constant as internal format and format, and have type 0
    // because no pixel type applies. Among the uncompressed rows, RG8, RGBA32F and D24S8 pair a
    // sized internal format with a different base format; the others use the same value for both.
    const Case cases[] = {
        {PixelFormat::PVRTC4, GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, 0, true},
        {PixelFormat::ETC1, GL_ETC1_RGB8_OES, GL_ETC1_RGB8_OES, 0, true},
        {PixelFormat::BC3, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, true},
        {PixelFormat::ATCI, GL_ATC_RGBA_INTERPOLATED_ALPHA_AMD, GL_ATC_RGBA_INTERPOLATED_ALPHA_AMD, 0, true},
        {PixelFormat::ASTC12x12, GL_COMPRESSED_RGBA_ASTC_12x12_KHR, GL_COMPRESSED_RGBA_ASTC_12x12_KHR, 0, true},
        {PixelFormat::RGBA8, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, false},
        {PixelFormat::BGRA8, GL_BGRA_EXT, GL_BGRA_EXT, GL_UNSIGNED_BYTE, false},
        {PixelFormat::R5G6B5, GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, false},
        {PixelFormat::RGB5A1, GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, false},
        {PixelFormat::RG8, GL_RG8, GL_RG, GL_UNSIGNED_BYTE, false},
        {PixelFormat::RGBA32F, GL_RGBA32F, GL_RGBA, GL_FLOAT, false},
        {PixelFormat::D24S8, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, false},
    };
    for (const Case& c : cases) {
        uint32_t internalFormat = 0, format = 0, type = 99;
        // Starting from the opposite flag, and from a type of 99 that no row expects, shows that
        // the function really writes these outputs.
        bool compressed = !c.compressed;
        UtilsGL::toGLTypes(c.format, internalFormat, format, type, compressed);
        EXPECT_EQ(internalFormat, c.internalFormat) << uint32_t(c.format);
        EXPECT_EQ(format, c.format2) << uint32_t(c.format);
        EXPECT_EQ(type, c.type) << uint32_t(c.format);
        EXPECT_EQ(compressed, c.compressed) << uint32_t(c.format);
    }
}

TEST(UtilsGL, FormatsOutsideTheTableLeaveTheOutputsUntouched)
{
    for (PixelFormat format : {PixelFormat::NONE, PixelFormat::COUNT}) {
        // The starting values are distinct, so an output that was overwritten or swapped would
        // show. Callers have to initialise their variables, since an unknown format reports
        // nothing.
        uint32_t internalFormat = 1, glFormat = 2, type = 3;
        bool compressed = true;
        UtilsGL::toGLTypes(format, internalFormat, glFormat, type, compressed);
        EXPECT_EQ(internalFormat, 1u);
        EXPECT_EQ(glFormat, 2u);
        EXPECT_EQ(type, 3u);
        EXPECT_TRUE(compressed);
    }
}

TEST(UtilsGL, VertexFormatsGiveComponentsAndTypeAndUnknownCodesNone)
{
    struct Case {
        uint32_t code;
        int32_t components;
        uint32_t type;
    };
    // Codes 0 to 3 count down from four floats to one, and 4 to 7 do the same for integers. Codes
    // 8, 9 and 11 give 0 components with GL_INT as the type, so the type alone does not tell a
    // caller that a format is unsupported; the component count does.
    const Case cases[] = {
        {0, 4, GL_FLOAT}, {1, 3, GL_FLOAT}, {2, 2, GL_FLOAT}, {3, 1, GL_FLOAT}, {4, 4, GL_INT}, {5, 3, GL_INT},
        {6, 2, GL_INT},   {7, 1, GL_INT},   {8, 0, GL_INT},   {9, 0, GL_INT},   {10, 4, GL_UNSIGNED_BYTE},
        {11, 0, GL_INT},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UtilsGL::getGLAttributeSize(VertexFormat(c.code)), c.components) << c.code;
        EXPECT_EQ(UtilsGL::toGLAttributeType(VertexFormat(c.code)), c.type) << c.code;
    }
}

TEST(UtilsGL, DataTypeSizesCoverMatricesVectorsAndGiveSamplersZero)
{
    // Sizes are in bytes for the whole value: a 3 x 3 float matrix is 9 * 4 = 36, a 4 x 4 one 16 *
    // 4 = 64. A sampler gives 0, as it takes no room in the uniform data.
    const std::pair<uint32_t, uint32_t> cases[] = {
        {GL_UNSIGNED_BYTE, 1}, {GL_SHORT, 2},       {GL_FLOAT, 4},   {GL_INT_VEC2, 8},    {GL_FLOAT_VEC3, 12},
        {GL_FLOAT_MAT2, 16},   {GL_FLOAT_MAT3, 36}, {GL_FLOAT_MAT4, 64}, {GL_SAMPLER_2D, 0}, {GL_BOOL, 1},
        {GL_BOOL_VEC2, 2},     {GL_BOOL_VEC3, 1},   {GL_BOOL_VEC4, 4},
    };
    for (const auto& [type, size] : cases)
        EXPECT_EQ(UtilsGL::getGLDataTypeSize(type), size) << type;
}

TEST(UtilsGL, MinificationAvoidsMipmapFiltersOnNonPowerOfTwoTexturesWithMipmaps)
{
    struct Case {
        SamplerFilter filter;
        bool hasMipmaps;
        bool isPow2;
        uint32_t expected;
    };
    // The fallback needs both conditions, mipmaps present and a size that is not a power of two.
    // Then even a linear mipmap filter becomes GL_NEAREST, while plain LINEAR stays linear.
    // Without mipmaps the requested mipmap filter is passed on unchanged. DONT_CARE gives
    // GL_NEAREST.
    const Case cases[] = {
        {SamplerFilter::LINEAR_MIPMAP_LINEAR, true, false, GL_NEAREST},  // 100 x 100 with mipmaps
        {SamplerFilter::LINEAR_MIPMAP_LINEAR, true, true, GL_LINEAR_MIPMAP_LINEAR},  // 128 x 128
        {SamplerFilter::LINEAR, true, false, GL_LINEAR},
        {SamplerFilter::LINEAR_MIPMAP_NEAREST, false, false, GL_LINEAR_MIPMAP_NEAREST},
        {SamplerFilter::NEAREST_MIPMAP_LINEAR, false, true, GL_NEAREST_MIPMAP_LINEAR},
        {SamplerFilter::NEAREST_MIPMAP_NEAREST, false, true, GL_NEAREST_MIPMAP_NEAREST},
        {SamplerFilter::DONT_CARE, false, true, GL_NEAREST},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UtilsGL::toGLMinFilter(c.filter, c.hasMipmaps, c.isPow2), c.expected) << uint32_t(c.filter);
    // Magnification has no mipmap variants in GL, so only the part of the filter that applies
    // within a level is kept.
    EXPECT_EQ(UtilsGL::toGLMagFilter(SamplerFilter::LINEAR_MIPMAP_NEAREST), uint32_t(GL_LINEAR));
    EXPECT_EQ(UtilsGL::toGLMagFilter(SamplerFilter::NEAREST), uint32_t(GL_NEAREST));
}

TEST(UtilsGL, AddressModesClampOnNonPowerOfTwoTextures)
{
    // The flag tells whether the texture's size is a power of two; without it a repeat request
    // turns into clamping.
    EXPECT_EQ(UtilsGL::toGLAddressMode(SamplerAddressMode::REPEAT, false), uint32_t(GL_CLAMP_TO_EDGE));
    EXPECT_EQ(UtilsGL::toGLAddressMode(SamplerAddressMode::REPEAT, true), uint32_t(GL_REPEAT));
    EXPECT_EQ(UtilsGL::toGLAddressMode(SamplerAddressMode::MIRROR_REPEAT, true), uint32_t(GL_MIRRORED_REPEAT));
    EXPECT_EQ(UtilsGL::toGLAddressMode(SamplerAddressMode::CLAMP_TO_EDGE, true), uint32_t(GL_CLAMP_TO_EDGE));
}

TEST(UtilsGL, BlendFactorsMapNamedCodesAndSendUnnamedOnesToOneExceptThirteen)
{
    // Codes 10, 12 and 14 have no factor of their own and fall back to GL_ONE, the same result as
    // code 1. Code 13 gives a value of its own and must not be folded into that fallback.
    const std::pair<uint32_t, uint32_t> cases[] = {
        {0, GL_ZERO},           {1, GL_ONE},           {2, GL_SRC_COLOR},
        {3, GL_ONE_MINUS_SRC_COLOR}, {4, GL_SRC_ALPHA},     {5, GL_ONE_MINUS_SRC_ALPHA},
        {6, GL_DST_COLOR},      {7, GL_ONE_MINUS_DST_COLOR}, {8, GL_DST_ALPHA},
        {9, GL_ONE_MINUS_DST_ALPHA}, {10, GL_ONE},          {11, GL_SRC_ALPHA_SATURATE},
        {12, GL_ONE},           {13, 32773},           {14, GL_ONE},
    };
    for (const auto& [code, expected] : cases)
        EXPECT_EQ(UtilsGL::toGLBlendFactor(BlendFactor(code)), expected) << code;
}

TEST(UtilsGL, StateEnumerationsMapWithTheirFallbacks)
{
    EXPECT_EQ(UtilsGL::toGLBlendOperation(BlendOperation::ADD), uint32_t(GL_FUNC_ADD));
    EXPECT_EQ(UtilsGL::toGLBlendOperation(BlendOperation::SUBTRACT), uint32_t(GL_FUNC_SUBTRACT));
    EXPECT_EQ(UtilsGL::toGLBlendOperation(BlendOperation::RESERVE_SUBTRACT), uint32_t(GL_FUNC_REVERSE_SUBTRACT));

    // The position in the array is the code of the compare function, so reordering the enumeration
    // breaks this check.
    const uint32_t compare[] = {GL_NEVER, GL_LESS, GL_LEQUAL, GL_GREATER, GL_GEQUAL, GL_EQUAL, GL_NOTEQUAL, GL_ALWAYS};
    for (uint32_t code = 0; code < 8; ++code)
        EXPECT_EQ(UtilsGL::toGLCompareFunction(CompareFunction(code)), compare[code]) << code;

    // The last entry, code 6, is one past the named operations and falls back to GL_KEEP, which
    // leaves the stencil value as it is.
    const uint32_t stencil[] = {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP, GL_KEEP};
    for (uint32_t code = 0; code < 7; ++code)
        EXPECT_EQ(UtilsGL::toGLStencilOperation(StencilOperation(code)), stencil[code]) << code;

    EXPECT_EQ(UtilsGL::toGLCullMode(CullMode::BACK), uint32_t(GL_BACK));
    EXPECT_EQ(UtilsGL::toGLCullMode(CullMode::FRONT), uint32_t(GL_FRONT));
    EXPECT_EQ(UtilsGL::toGLFrontFace(Winding::CLOCK_WISE), uint32_t(GL_CW));
    EXPECT_EQ(UtilsGL::toGLFrontFace(Winding::COUNTER_CLOCK_WISE), uint32_t(GL_CCW));
    EXPECT_EQ(UtilsGL::toGLIndexType(IndexFormat::U_SHORT), uint32_t(GL_UNSIGNED_SHORT));
    EXPECT_EQ(UtilsGL::toGLIndexType(IndexFormat::U_INT), uint32_t(GL_UNSIGNED_INT));
    // Zero is neither of the two index formats above and falls back to GL_BYTE.
    EXPECT_EQ(UtilsGL::toGLIndexType(IndexFormat(0)), uint32_t(GL_BYTE));

    const uint32_t primitives[] = {GL_POINTS, GL_LINES, GL_LINE_LOOP, GL_LINE_STRIP, GL_TRIANGLES, GL_TRIANGLE_STRIP};
    for (uint32_t code = 0; code < 6; ++code)
        EXPECT_EQ(UtilsGL::toGLPrimitiveType(PrimitiveType(code)), primitives[code]) << code;

    // These are indexed by code as well; the four buffer types must keep the values 0 to 3.
    const uint32_t targets[] = {GL_ARRAY_BUFFER, GL_ELEMENT_ARRAY_BUFFER, GL_UNIFORM_BUFFER, GL_PIXEL_PACK_BUFFER};
    for (uint32_t code = 0; code < 4; ++code)
        EXPECT_EQ(UtilsGL::toGLBufferType(BufferType(code)), targets[code]) << code;
    EXPECT_EQ(UtilsGL::toGLBufferUsage(BufferUsage::STATIC), uint32_t(GL_STATIC_DRAW));
    EXPECT_EQ(UtilsGL::toGLBufferUsage(BufferUsage::DYNAMIC), uint32_t(GL_DYNAMIC_DRAW));
    EXPECT_EQ(UtilsGL::toGLShaderType(ShaderStage::VERTEX), uint32_t(GL_VERTEX_SHADER));
    EXPECT_EQ(UtilsGL::toGLShaderType(ShaderStage::FRAGMENT), uint32_t(GL_FRAGMENT_SHADER));
}

}
