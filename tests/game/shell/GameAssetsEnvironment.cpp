#include <gtest/gtest.h>

#include <memory>

#include "platform/FileUtils.h"
#include "renderer/Image.h"
#include "support/RecordingDevice.h"

namespace {

// Every test here may be the first to make the game manager, which loads its sprite sheets from the
// placeholder assets the build generates; their textures go to a recording device instead of a GPU.
class GameAssetsEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        capabilities.maxTextureSize = 4096;
        ax::Image::setCapabilityOverride(&capabilities);
        device = std::make_unique<ax::test::RecordingDeviceScope>();
        ax::FileUtils::getInstance()->addSearchPath(KELVOR_ASSET_DIR, true);
    }

    void TearDown() override
    {
        device.reset();
        ax::Image::setCapabilityOverride(nullptr);
    }

private:
    ax::Image::GpuCapabilities capabilities;
    std::unique_ptr<ax::test::RecordingDeviceScope> device;
};

const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new GameAssetsEnvironment);

}
