#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "renderer/backend/Types.h"

namespace ax::backend {

class Buffer;
class CommandBuffer;
class DepthStencilState;
class Program;
class RenderPipeline;
class RenderTarget;
class ShaderModule;
class TextureBackend;

// The GPU device, one per process, made on first use once the window's GL context is current. Its
// factories hand over a new object with one reference, owned by the caller.
class DriverBase {
public:
    static DriverBase* getInstance();
    static void destroyInstance();
    // Replaces the process-wide driver (the previous one is deleted); tests install a recording one.
    static void setInstance(DriverBase* driver);

    virtual ~DriverBase() = default;

    virtual CommandBuffer* newCommandBuffer() = 0;
    // Contents are undefined until the first updateData.
    virtual Buffer* newBuffer(size_t size, BufferType type, BufferUsage usage) = 0;
    // A Texture2DBackend or a TextureCubemapBackend; null for any other type.
    virtual TextureBackend* newTexture(const TextureDescriptor& descriptor) = 0;
    virtual RenderTarget* newDefaultRenderTarget() = 0;
    // Each attachment may be null; colour goes to attachment 0, all at level 0.
    virtual RenderTarget* newRenderTarget(TextureBackend* color, TextureBackend* depth, TextureBackend* stencil) = 0;
    virtual DepthStencilState* newDepthStencilState() = 0;
    virtual RenderPipeline* newRenderPipeline() = 0;
    // Always a program; one whose shaders fail answers every location query with -1.
    virtual Program* newProgram(std::string_view vertexSource, std::string_view fragmentSource) = 0;
    // Forgets the cached GL state, so that the next change of each kind reaches GL.
    virtual void resetState() = 0;

    // Texts owned by GL, never null.
    virtual const char* getVendor() const = 0;
    virtual const char* getRenderer() const = 0;
    virtual const char* getVersion() const = 0;
    virtual const char* getShaderVersion() const = 0;
    virtual bool hasExtension(std::string_view name) const = 0;
    // Every extension name followed by ",".
    virtual std::string dumpExtensions() const = 0;
    virtual bool checkForFeatureSupported(FeatureType feature) const = 0;
    virtual ShaderModule* newShaderModule(ShaderStage stage, std::string_view source) = 0;

    int32_t getMaxAttributes() const { return maxAttributes; }
    int32_t getMaxTextureSize() const { return maxTextureSize; }
    int32_t getMaxTextureUnits() const { return maxTextureUnits; }
    int32_t getMaxSamplesAllowed() const { return maxSamplesAllowed; }

protected:
    int32_t maxAttributes = 0;
    int32_t maxTextureSize = 0;
    int32_t maxTextureUnits = 0;
    int32_t maxSamplesAllowed = 0;
};

}
