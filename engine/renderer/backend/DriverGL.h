#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "renderer/backend/DriverBase.h"

namespace ax::backend {

// The GPU device on OpenGL (ES 3.0 or desktop 3.3 and later). Made once the window's context is
// current and its entry points are loaded; refuses an older GL by ending the process with code 15.
class DriverGL : public DriverBase {
public:
    DriverGL();
    ~DriverGL() override;

    CommandBuffer* newCommandBuffer() override;
    Buffer* newBuffer(size_t size, BufferType type, BufferUsage usage) override;
    TextureBackend* newTexture(const TextureDescriptor& descriptor) override;
    RenderTarget* newDefaultRenderTarget() override;
    RenderTarget* newRenderTarget(TextureBackend* color, TextureBackend* depth, TextureBackend* stencil) override;
    DepthStencilState* newDepthStencilState() override;
    RenderPipeline* newRenderPipeline() override;
    Program* newProgram(std::string_view vertexSource, std::string_view fragmentSource) override;
    ShaderModule* newShaderModule(ShaderStage stage, std::string_view source) override;
    void resetState() override;

    const char* getVendor() const override { return vendor; }
    const char* getRenderer() const override { return renderer; }
    const char* getVersion() const override { return version; }
    const char* getShaderVersion() const override { return shaderVersion; }
    bool hasExtension(std::string_view name) const override;
    std::string dumpExtensions() const override;
    bool checkForFeatureSupported(FeatureType feature) const override;

    uint32_t getDefaultFBO() const { return defaultFBO; }
    bool isGLES() const { return gles; }
    uint16_t getMajorVersion() const { return majorVersion; }
    uint16_t getMinorVersion() const { return minorVersion; }

    struct ParsedVersion {
        bool gles = false;
        uint16_t major = 0;
        uint16_t minor = 0;
    };
    // "OpenGL ES 3.2 Mesa …" or "4.6.0 …": the first "major.minor" after the prefix; no number gives 0.0.
    static ParsedVersion parseVersion(std::string_view text);
    // Whether the backend can run on that GL.
    static bool isSupportedVersion(const ParsedVersion& parsed);

private:
    void checkVersion() const;
    void readLimits();
    void readExtensions();
    void readCompressedFormats();
    bool rendersASTC() const;

    uint32_t defaultFBO = 0;
    uint32_t defaultVAO = 0;
    std::set<uint32_t> extensions;
    const char* vendor = "";
    const char* renderer = "";
    const char* version = "null";
    const char* shaderVersion = "";
    bool gles = false;
    uint16_t majorVersion = 0;
    uint16_t minorVersion = 0;
    bool supportsETC2 = false;
};

}
