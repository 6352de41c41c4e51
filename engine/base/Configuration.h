#pragma once

#include <memory>
#include <random>
#include <string>
#include <string_view>

#include "base/Value.h"

namespace ax {

class EventCustom;

// The engine's settings and facts: its build description and, once the render view exists, the GPU's
// identification, limits and features. No file is read, so every setting takes the caller's default.
class Configuration {
public:
    static Configuration* getInstance();
    static void destroyInstance();

    virtual ~Configuration();

    bool init();
    // The stored value, or else the caller's default (whose lifetime the caller keeps).
    const Value& getValue(std::string_view key, const Value& defaultValue = Value::Null) const;
    std::string getInfo() const;
    void gatherGPUInfo();

    bool supportsPVRTC() const { return pvrtcSupported; }
    bool supportsETC1() const { return etc1Supported; }
    bool supportsETC2() const { return etc2Supported; }
    bool supportsS3TC() const { return s3tcSupported; }
    bool supportsATITC() const { return atitcSupported; }
    bool supportsASTC() const { return astcSupported; }
    bool supportsNPOT() const { return npotSupported; }
    bool supportsBGRA8888() const { return bgra8888Supported; }
    bool supportsDiscardFramebuffer() const { return discardFramebufferSupported; }
    bool supportsVertexArrayObject() const { return vertexArrayObjectSupported; }
    bool supportsMapBuffer() const { return mapBufferSupported; }
    bool supportsDepth24() const { return depth24Supported; }
    bool supportsPackedDepthStencil() const { return packedDepthStencilSupported; }
    int32_t getMaxTextureSize() const;

private:
    Configuration();

    bool pvrtcSupported = false;
    bool etc1Supported = false;
    bool etc2Supported = false;
    bool s3tcSupported = false;
    bool atitcSupported = false;
    bool astcSupported = false;
    bool npotSupported = false;
    bool bgra8888Supported = false;
    bool discardFramebufferSupported = false;
    bool vertexArrayObjectSupported = false;
    bool mapBufferSupported = false;
    bool depth24Supported = false;
    bool packedDepthStencilSupported = false;
    ValueMap valueDict;
    std::unique_ptr<EventCustom> loadedEvent;
};

std::string_view engineVersion();

// The process-wide generator, seeded once from the system's random device. Main thread only.
std::mt19937& getRandomEngine();

}
