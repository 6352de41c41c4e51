/*
 * Holds the process-wide driver and decides which kind it is. The first getInstance chooses by
 * whether GLLoader has resolved its entry points by then, and later calls return the same object
 * until it is destroyed or replaced. The pointer owns its driver, including one handed to
 * setInstance.
 */
#include "renderer/backend/DriverBase.h"

#include "renderer/backend/DriverGL.h"
#include "renderer/backend/GLLoader.h"

namespace ax::backend {

namespace {

// Stands in when no GL context has been loaded (tests without a window). It makes no objects, so the
// renderer keeps null fields and draws nothing.
class NoDeviceDriver : public DriverBase {
public:
    CommandBuffer* newCommandBuffer() override { return nullptr; }
    Buffer* newBuffer(size_t, BufferType, BufferUsage) override { return nullptr; }
    TextureBackend* newTexture(const TextureDescriptor&) override { return nullptr; }
    RenderTarget* newDefaultRenderTarget() override { return nullptr; }
    RenderTarget* newRenderTarget(TextureBackend*, TextureBackend*, TextureBackend*) override { return nullptr; }
    DepthStencilState* newDepthStencilState() override { return nullptr; }
    RenderPipeline* newRenderPipeline() override { return nullptr; }
    Program* newProgram(std::string_view, std::string_view) override { return nullptr; }
    void resetState() override {}
    const char* getVendor() const override { return ""; }
    const char* getRenderer() const override { return ""; }
    const char* getVersion() const override { return "null"; }
    const char* getShaderVersion() const override { return ""; }
    bool hasExtension(std::string_view) const override { return false; }
    std::string dumpExtensions() const override { return {}; }
    bool checkForFeatureSupported(FeatureType) const override { return false; }
    ShaderModule* newShaderModule(ShaderStage, std::string_view) override { return nullptr; }
};

DriverBase* instance = nullptr;

}

DriverBase* DriverBase::getInstance()
{
    // Entry points loaded after a NoDeviceDriver exists do not replace it; destroyInstance or
    // setInstance has to run first.
    if (!instance)
        instance = GLLoader::isLoaded() ? static_cast<DriverBase*>(new DriverGL()) : new NoDeviceDriver();
    return instance;
}

void DriverBase::destroyInstance()
{
    // The pointer is cleared after the delete, so a getInstance call made during the driver's
    // destruction still gets that driver and does not create a second one.
    delete instance;
    instance = nullptr;
}

void DriverBase::setInstance(DriverBase* driver)
{
    // Installing the current driver again must not delete it, or the pointer would dangle.
    if (driver == instance)
        return;
    delete instance;
    // Null is accepted: the next getInstance then makes a driver afresh.
    instance = driver;
}

}
