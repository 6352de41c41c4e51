#pragma once

#include <cstdint>

#include "renderer/PixelFormat.h"
#include "renderer/backend/Types.h"

namespace ax::backend {

// Pure translations of the backend's enumerations into GL values (GLenum, returned as uint32_t
// so that no GL header leaks), and the byte size of a GL uniform type.
class UtilsGL {
public:
    // For formats 0 to 36 writes the GL triple and whether the format is compressed; any other value
    // writes nothing, so the caller's defaults stay.
    static void toGLTypes(PixelFormat format, uint32_t& internalFormat, uint32_t& glFormat, uint32_t& type,
                          bool& isCompressed);

    // Components of the attribute format; 0 for unknown codes.
    static int32_t getGLAttributeSize(VertexFormat format);
    static uint32_t toGLAttributeType(VertexFormat format);
    // Bytes of one element of a GL uniform or attribute type; 0 for types without a size (samplers).
    static uint32_t getGLDataTypeSize(uint32_t glType);

    static uint32_t toGLMagFilter(SamplerFilter filter);
    static uint32_t toGLMinFilter(SamplerFilter filter, bool hasMipmaps, bool isPow2);
    static uint32_t toGLAddressMode(SamplerAddressMode mode, bool isPow2);
    static uint32_t toGLBlendFactor(BlendFactor factor);
    static uint32_t toGLBlendOperation(BlendOperation operation);
    static uint32_t toGLCompareFunction(CompareFunction function);
    static uint32_t toGLStencilOperation(StencilOperation operation);
    // NONE never reaches the mapping: culling is switched off instead.
    static uint32_t toGLCullMode(CullMode mode);
    static uint32_t toGLFrontFace(Winding winding);
    static uint32_t toGLIndexType(IndexFormat format);
    static uint32_t toGLPrimitiveType(PrimitiveType type);
    static uint32_t toGLBufferType(BufferType type);
    static uint32_t toGLBufferUsage(BufferUsage usage);
    static uint32_t toGLShaderType(ShaderStage stage);
};

}
