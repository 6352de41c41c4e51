#pragma once

// The enumerations and plain descriptors that the renderer and the GPU device share. The numeric
// values are fixed: they index the GL mapping tables and are stored in descriptors.

#include <cstddef>
#include <cstdint>

#include "base/Data.h"
#include "renderer/PixelFormat.h"
#include "renderer/backend/TargetBufferFlags.h"

namespace ax::backend {

class ProgramState;

enum class BufferType : uint32_t { VERTEX = 0, INDEX = 1, UNIFORM = 2, PIXEL_PACK = 3 };
enum class BufferUsage : uint32_t { STATIC = 0, DYNAMIC = 1 };
enum class TextureType : uint32_t { TEXTURE_2D = 0, TEXTURE_CUBE = 1 };
enum class TextureUsage : uint32_t { READ = 0, WRITE = 1, RENDER_TARGET = 2 };

enum class TextureCubeFace : uint32_t {
    POSITIVE_X = 0,
    NEGATIVE_X = 1,
    POSITIVE_Y = 2,
    NEGATIVE_Y = 3,
    POSITIVE_Z = 4,
    NEGATIVE_Z = 5,
};

// DONT_CARE keeps the filter the texture has.
enum class SamplerFilter : uint32_t {
    NEAREST = 0,
    NEAREST_MIPMAP_NEAREST = 1,
    NEAREST_MIPMAP_LINEAR = 2,
    LINEAR = 3,
    LINEAR_MIPMAP_LINEAR = 4,
    LINEAR_MIPMAP_NEAREST = 5,
    DONT_CARE = 6,
};

// DONT_CARE keeps the mode the texture has.
enum class SamplerAddressMode : uint32_t { REPEAT = 0, MIRROR_REPEAT = 1, CLAMP_TO_EDGE = 2, DONT_CARE = 3 };

// Codes 10, 12 and 13 have no name; the GL mapping still accepts them.
enum class BlendFactor : uint32_t {
    ZERO = 0,
    ONE = 1,
    SRC_COLOR = 2,
    ONE_MINUS_SRC_COLOR = 3,
    SRC_ALPHA = 4,
    ONE_MINUS_SRC_ALPHA = 5,
    DST_COLOR = 6,
    ONE_MINUS_DST_COLOR = 7,
    DST_ALPHA = 8,
    ONE_MINUS_DST_ALPHA = 9,
    SRC_ALPHA_SATURATE = 11,
};

// RESERVE_SUBTRACT is the reverse subtraction (destination minus source).
enum class BlendOperation : uint32_t { ADD = 0, SUBTRACT = 1, RESERVE_SUBTRACT = 2 };

enum class ColorWriteMask : uint32_t { NONE = 0, RED = 1, GREEN = 2, BLUE = 4, ALPHA = 8, ALL = 15 };

enum class CompareFunction : uint32_t {
    NEVER = 0,
    LESS = 1,
    LESS_EQUAL = 2,
    GREATER = 3,
    GREATER_EQUAL = 4,
    EQUAL = 5,
    NOT_EQUAL = 6,
    ALWAYS = 7,
};

enum class StencilOperation : uint32_t {
    KEEP = 0,
    ZERO = 1,
    REPLACE = 2,
    INVERT = 3,
    INCREMENT_WRAP = 4,
    DECREMENT_WRAP = 5,
};

enum class DepthStencilFlags : uint32_t { NONE = 0, DEPTH_TEST = 1, DEPTH_WRITE = 2, STENCIL_TEST = 4, ALL = 7 };

enum class CullMode : uint32_t { NONE = 0, BACK = 1, FRONT = 2 };
enum class Winding : uint32_t { CLOCK_WISE = 0, COUNTER_CLOCK_WISE = 1 };

enum class PrimitiveType : uint32_t {
    POINT = 0,
    LINE = 1,
    LINE_LOOP = 2,
    LINE_STRIP = 3,
    TRIANGLE = 4,
    TRIANGLE_STRIP = 5,
};

enum class IndexFormat : uint32_t { U_SHORT = 1, U_INT = 2 };
enum class ShaderStage : uint32_t { VERTEX = 0, FRAGMENT = 1 };

enum class FeatureType : uint32_t {
    ETC1 = 0,
    ETC2 = 1,
    S3TC = 2,
    AMD_COMPRESSED_ATC = 3,
    PVRTC = 4,
    IMG_FORMAT_BGRA8888 = 5,
    DISCARD_FRAMEBUFFER = 6,
    PACKED_DEPTH_STENCIL = 7,
    VAO = 8,
    MAPBUFFER = 9,
    DEPTH24 = 10,
    ASTC = 11,
};

// Codes 8 and 9 are unused.
enum class VertexFormat : uint32_t {
    FLOAT4 = 0,
    FLOAT3 = 1,
    FLOAT2 = 2,
    FLOAT = 3,
    INT4 = 4,
    INT3 = 5,
    INT2 = 6,
    INT = 7,
    UBYTE4 = 10,
};

template <typename Flags>
constexpr Flags flagsOr(Flags a, Flags b)
{
    return Flags(uint32_t(a) | uint32_t(b));
}

template <typename Flags>
constexpr bool hasFlag(Flags set, Flags wanted)
{
    return (uint32_t(set) & uint32_t(wanted)) != 0;
}

constexpr ColorWriteMask operator|(ColorWriteMask a, ColorWriteMask b) { return flagsOr(a, b); }
constexpr DepthStencilFlags operator|(DepthStencilFlags a, DepthStencilFlags b) { return flagsOr(a, b); }
constexpr TargetBufferFlags operator|(TargetBufferFlags a, TargetBufferFlags b) { return flagsOr(a, b); }

struct SamplerDescriptor {
    SamplerFilter magFilter = SamplerFilter::LINEAR;
    SamplerFilter minFilter = SamplerFilter::LINEAR;
    SamplerAddressMode sAddressMode = SamplerAddressMode::CLAMP_TO_EDGE;
    SamplerAddressMode tAddressMode = SamplerAddressMode::CLAMP_TO_EDGE;
};

struct TextureDescriptor {
    TextureType textureType = TextureType::TEXTURE_2D;
    PixelFormat textureFormat = PixelFormat::RGBA8;
    TextureUsage textureUsage = TextureUsage::READ;
    uint32_t width = 0;
    uint32_t height = 0;
    // Written as 0 by every creator; the GL textures never read it.
    uint32_t depth = 0;
    SamplerDescriptor samplerDescriptor;
};

struct StencilDescriptor {
    StencilOperation stencilFailureOperation = StencilOperation::KEEP;
    StencilOperation depthFailureOperation = StencilOperation::KEEP;
    StencilOperation depthStencilPassOperation = StencilOperation::KEEP;
    CompareFunction stencilCompareFunction = CompareFunction::ALWAYS;
    uint32_t readMask = 0;
    uint32_t writeMask = 0;

    bool operator==(const StencilDescriptor&) const = default;
};

struct DepthStencilDescriptor {
    CompareFunction depthCompareFunction = CompareFunction::LESS;
    StencilDescriptor backFaceStencil;
    StencilDescriptor frontFaceStencil;
    DepthStencilFlags flags = DepthStencilFlags::ALL;
};

struct BlendDescriptor {
    ColorWriteMask writeMask = ColorWriteMask::ALL;
    bool blendEnabled = false;
    BlendOperation rgbBlendOperation = BlendOperation::ADD;
    BlendOperation alphaBlendOperation = BlendOperation::ADD;
    BlendFactor sourceRGBBlendFactor = BlendFactor::ONE;
    BlendFactor destinationRGBBlendFactor = BlendFactor::ZERO;
    BlendFactor sourceAlphaBlendFactor = BlendFactor::ONE;
    BlendFactor destinationAlphaBlendFactor = BlendFactor::ZERO;
};

struct PipelineDescriptor {
    ProgramState* programState = nullptr;
    BlendDescriptor blendDescriptor;
};

// All zero: a pass that clears nothing.
struct RenderPassDescriptor {
    float clearDepthValue = 0;
    // Truncated to an integer when used.
    float clearStencilValue = 0;
    float clearColorValue[4] = {0, 0, 0, 0};
    TargetBufferFlags flags = TargetBufferFlags::NONE;
};

// RGBA, 8 bits per channel, rows from top to bottom.
struct PixelBufferDescriptor {
    Data data;
    int32_t width = 0;
    int32_t height = 0;
};

struct UniformInfo {
    int32_t count = 0;
    int32_t location = -1;
    // The GL type.
    uint32_t type = 0;
    // Bytes of one element.
    uint32_t size = 0;
    int32_t bufferOffset = -1;
};

struct AttributeBindInfo {
    int32_t location = -1;
    // Element size times array length.
    int32_t size = 0;
    uint32_t type = 0;
};

// For a member of a uniform block: location is the block's byte offset in the program state's
// uniform buffer and offset the member's offset within the block. For a sampler: the GL location and
// offset -1. Unknown names are (-1, -1).
struct UniformLocation {
    int32_t location = -1;
    int32_t offset = -1;
    int64_t reserved = -1;

    bool operator==(const UniformLocation& other) const
    {
        return location == other.location && offset == other.offset;
    }
};

struct UniformLocationHash {
    size_t operator()(const UniformLocation& key) const
    {
        return (size_t(uint32_t(key.location)) << 32) ^ size_t(uint32_t(key.offset));
    }
};

}
