/*
 * Stores engine facts in a dictionary of named values and answers lookups from it. The singleton
 * fills in the build description when it is first requested; gatherGPUInfo() later adds what the
 * graphics driver reports, both as dictionary entries and as flags for the quick supports queries.
 * The random generator at the end is independent of that dictionary.
 */
#include "base/Configuration.h"

#include "base/events/EventCustom.h"
#include "renderer/backend/DriverBase.h"

namespace ax {

namespace {

Configuration* instance = nullptr;
constexpr std::string_view kEngineVersion = "engine-2.11.3-7787635";

using Feature = backend::FeatureType;

// Ties a dictionary key to the driver feature it reports and the member flag that mirrors it.
struct FeatureKey {
    const char* key;
    Feature feature;
    bool Configuration::*flag;
};

}

Configuration* Configuration::getInstance()
{
    if (instance)
        return instance;
    instance = new Configuration();
    instance->init();
    return instance;
}

void Configuration::destroyInstance()
{
    // A later getInstance() builds a new object whose GPU flags are false until gatherGPUInfo()
    // runs again.
    delete instance;
    instance = nullptr;
}

Configuration::Configuration() : loadedEvent(std::make_unique<EventCustom>("config_file_loaded"))
{
    valueDict.max_load_factor(0.5f);
}

// Defined here, where EventCustom is complete, because the unique_ptr member has to be able to
// delete it.
Configuration::~Configuration() = default;

bool Configuration::init()
{
    valueDict["engine.version"] = Value(kEngineVersion);
    valueDict["engine.compiled_with_profiler"] = Value(false);
    valueDict["engine.compiled_with_gl_state_cache"] = Value(true);
    valueDict["engine.build_type"] = Value("RELEASE");
    valueDict["engine.simd"] = Value("SSE41");
    return true;
}

const Value& Configuration::getValue(std::string_view key, const Value& defaultValue) const
{
    // init() stores no "engine.fps", for example, so a lookup with Value(60) returns that 60. The
    // result refers to the caller's object, so a temporary default is valid only within the same
    // full expression.
    auto found = valueDict.find(key);
    return found == valueDict.end() ? defaultValue : found->second;
}

std::string Configuration::getInfo() const
{
    return Value(valueDict).getDescription();
}

void Configuration::gatherGPUInfo()
{
    const backend::DriverBase* driver = backend::DriverBase::getInstance();
    valueDict["vendor"] = Value(driver->getVendor());
    valueDict["renderer"] = Value(driver->getRenderer());
    valueDict["version"] = Value(driver->getVersion());
    valueDict["glsl"] = Value(driver->getShaderVersion());
    valueDict["max_texture_size"] = Value(driver->getMaxTextureSize());
    valueDict["max_vertex_attributes"] = Value(driver->getMaxAttributes());
    valueDict["max_texture_units"] = Value(driver->getMaxTextureUnits());
    valueDict["max_samples_allowed"] = Value(driver->getMaxSamplesAllowed());
    // Set without asking the driver, unlike the features in the table below.
    npotSupported = true;
    valueDict["supports_NPOT"] = Value(true);

    static constexpr FeatureKey kFeatureKeys[] = {
        {"supports_ETC1", Feature::ETC1, &Configuration::etc1Supported},
        {"supports_ETC2", Feature::ETC2, &Configuration::etc2Supported},
        {"supports_S3TC", Feature::S3TC, &Configuration::s3tcSupported},
        {"supports_ATITC", Feature::AMD_COMPRESSED_ATC, &Configuration::atitcSupported},
        {"supports_ASTC", Feature::ASTC, &Configuration::astcSupported},
        {"supports_PVRTC", Feature::PVRTC, &Configuration::pvrtcSupported},
        {"supports_BGRA8888", Feature::IMG_FORMAT_BGRA8888, &Configuration::bgra8888Supported},
        {"supports_discard_framebuffer", Feature::DISCARD_FRAMEBUFFER, &Configuration::discardFramebufferSupported},
        {"supports_OES_packed_depth_stencil", Feature::PACKED_DEPTH_STENCIL, &Configuration::packedDepthStencilSupported},
        {"supports_vertex_array_object", Feature::VAO, &Configuration::vertexArrayObjectSupported},
        {"supports_OES_map_buffer", Feature::MAPBUFFER, &Configuration::mapBufferSupported},
        {"supports_OES_depth24", Feature::DEPTH24, &Configuration::depth24Supported},
    };
    for (const FeatureKey& entry : kFeatureKeys) {
        const bool supported = driver->checkForFeatureSupported(entry.feature);
        // The flag and the dictionary entry take the same answer, so the two ways of asking agree.
        this->*entry.flag = supported;
        valueDict[entry.key] = Value(supported);
    }
}

int32_t Configuration::getMaxTextureSize() const
{
    // Asks the driver directly, so the result does not depend on gatherGPUInfo() having run.
    return backend::DriverBase::getInstance()->getMaxTextureSize();
}

std::string_view engineVersion()
{
    return kEngineVersion;
}

std::mt19937& getRandomEngine()
{
    // The lambda runs once, on the first call; later calls continue the same sequence.
    static std::mt19937 engine = [] {
        std::random_device device;
        return std::mt19937(device());
    }();
    return engine;
}

}
