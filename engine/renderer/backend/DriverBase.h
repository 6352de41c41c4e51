#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ax::backend {

// The GPU device, one per process. The GL driver is not built yet, so the instance knows no GPU:
// empty identification, zero limits, no features.
class DriverBase {
public:
    enum class FeatureType : int32_t {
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

    static DriverBase* getInstance();
    static void destroyInstance();

    virtual ~DriverBase() = default;

    virtual std::string getVendor() const { return {}; }
    virtual std::string getRenderer() const { return {}; }
    virtual std::string getVersion() const { return {}; }
    virtual std::string getShaderVersion() const { return {}; }
    virtual bool hasExtension(std::string_view) const { return false; }
    virtual bool checkForFeatureSupported(FeatureType) const { return false; }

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
